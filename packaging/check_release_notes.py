#!/usr/bin/env python3
"""Holds the release notes to the version and day in CMakeLists.txt:
CHANGELOG.md's first section is "## VERSION (DAY)", its sections go newest
first, each with something under it, and the man page's title line carries
the same version and day.

    check_release_notes.py VERSION DAY CHANGELOG.md pairsift.1
"""
import re
import sys


def problems(version, day, changelog, manual):
    found = []
    sections = re.findall(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)\n(.*?)(?=^## |\Z)", changelog, re.M | re.S)
    if not sections:
        return ["CHANGELOG.md has no section headed '## VERSION (YYYY-MM-DD)'"]
    if sections[0][:2] != (version, day):
        found.append(f"CHANGELOG.md starts with {sections[0][0]} ({sections[0][1]}), not {version} ({day})")
    keys = [(tuple(int(part) for part in number.split(".")), when) for number, when, _ in sections]
    if keys != sorted(keys, reverse=True) or len(set(keys)) != len(keys):
        found.append("CHANGELOG.md's sections are not newest first, one a version")
    found += [f"CHANGELOG.md's {number} section is empty" for number, _, body in sections if not body.strip()]
    title = re.search(r'^\.TH PAIRSIFT 1 (\S+) "NppPairsift ([^"]+)"', manual, re.M)
    if title is None or title.groups() != (day, version):
        found.append(f"the man page's .TH line does not carry {day} and NppPairsift {version}")
    return found


def main(version, day, changelog_path, manual_path):
    with open(changelog_path, encoding="utf-8") as source:
        changelog = source.read()
    with open(manual_path, encoding="utf-8") as source:
        manual = source.read()
    found = problems(version, day, changelog, manual)
    for problem in found:
        print(f"FAIL: {problem}")
    if not found:
        print(f"release notes and man page agree on {version} ({day})")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
