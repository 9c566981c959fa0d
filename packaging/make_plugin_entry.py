#!/usr/bin/env python3
"""Writes the plugin zip's entry for Notepad++'s plugin list (pl.x64.json,
pl.x86.json), to paste into that list's "npp-plugins" array.

    make_plugin_entry.py OUT ZIP VERSION ZIP_URL AUTHOR HOMEPAGE NPP_VERSIONS
"""
import hashlib
import json
import sys

from check_plugin_entry import release_problems


def main(out, zip_path, version, url, author, homepage, npp_versions):
    with open(zip_path, "rb") as package:
        digest = hashlib.sha256(package.read()).hexdigest()
    entry = {
        "folder-name": "NppPairsift",
        "display-name": "NppPairsift",
        "version": version,
        "npp-compatible-versions": npp_versions,
        "id": digest,
        "repository": url,
        "description": "Compares two lists of lines typed into the document (two blocks cut by a blank "
                       "line, ignoring the case of A to Z, counting repeated entries) and appends a sorted "
                       "report: the entries common to both, only in list 1, only in list 2. Alt+L.",
        "author": author,
        "homepage": homepage,
    }
    with open(out, "w", encoding="utf-8", newline="\n") as target:
        json.dump(entry, target, indent=4, ensure_ascii=False)
        target.write("\n")
    found = release_problems(entry)
    if found:
        print(f"{out}: not for release: {found[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
