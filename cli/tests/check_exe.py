#!/usr/bin/env python3
"""Reads pairsift.exe back with a PE reader: its version block, the same as
the plugin's but for its name and description, and its manifest (run as
the invoker, long paths, the UTF-8 code page)."""
import os
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "plugin", "tests"))
import check_dll  # noqa: E402


def main(exe_path, version):
    pe = pefile.PE(exe_path)
    check_dll.check(not pe.FILE_HEADER.Characteristics & 0x2000, "a DLL, not a program")
    check_dll.check_version(pe, version, "pairsift \u2014 compares two lists of lines".encode(), b"pairsift.exe")
    manifest = check_dll.manifest_of(pe, 1)
    check_dll.check(b"<longPathAware" in manifest and b">true</longPathAware>" in manifest, "manifest: long paths")
    check_dll.check(b">UTF-8</activeCodePage>" in manifest, "manifest: UTF-8 code page")
    for failure in check_dll.failures:
        print("FAIL:", failure)
    print("pairsift.exe checks: %d passed, %d failed" % (check_dll.checks[0] - len(check_dll.failures),
                                                       len(check_dll.failures)))
    return 1 if check_dll.failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
