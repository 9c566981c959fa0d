#!/usr/bin/env python3
"""check_plugin_entry.py --release against the ordinary build's entry, which
it must refuse, and against the same entry with the release's three fields
filled in, which it must pass; a copy whose id is not the zip's hash, or
whose address is plain http, must fail again.

    check_release_mode.py ENTRY.json ZIP
"""
import json
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_plugin_entry.py")


def verdict(entry, zip_path, folder):
    path = os.path.join(folder, "entry.json")
    with open(path, "w", encoding="utf-8") as target:
        json.dump(entry, target)
    run = subprocess.run([sys.executable, CHECK, "--release", path, zip_path], capture_output=True, text=True)
    return run.returncode, run.stdout


def main(entry_path, zip_path):
    with open(entry_path, encoding="utf-8") as source:
        ordinary = json.load(source)
    released = dict(ordinary,
                    repository="https://downloads.example.org/NppPairsift/v1/NppPairsift_x64.zip",
                    author="Jane Doe", homepage="https://example.org/NppPairsift")
    cases = [
        ("the ordinary build's entry", ordinary, 1, "placeholder"),
        ("the entry with the release's fields", released, 0, "ready for release"),
        ("a wrong id", dict(released, id="0" * 64), 1, "SHA-256"),
        ("a plain http home page", dict(released, homepage="http://example.org/"), 1, "https"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, entry, status, says in cases:
            code, out = verdict(entry, zip_path, folder)
            if code != status or says not in out:
                print(f"FAIL: {name}: exit {code}, expected {status} and {says!r} in:\n{out}")
                failed = 1
            else:
                print(f"ok: {name}: exit {code}")
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
