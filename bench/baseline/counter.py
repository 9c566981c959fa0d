#!/usr/bin/env python3
"""Baseline for the benchmarks: the comparison as a straightforward Python
script with collections.Counter and sorted()."""
import collections
import sys

FOLD = bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", b"abcdefghijklmnopqrstuvwxyz")


def blocks(lines):
    found, current = [], []
    for line in lines:
        text = line.rstrip(b" \t\r\n\0")
        if text:
            current.append(text)
        elif current:
            found.append(current)
            current = []
            if len(found) == 2:
                break
    if current and len(found) < 2:
        found.append(current)
    return (found + [[], []])[:2]


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    list1, list2 = blocks(data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n"))
    shown = {}
    counts1, counts2 = collections.Counter(), collections.Counter()
    for lines, counts in ((list1, counts1), (list2, counts2)):
        for line in lines:
            key = line.translate(FOLD)
            shown.setdefault(key, line)
            counts[key] += 1
    keys = sorted(shown)
    out = []
    for title, pick in (("COMMON", lambda k: counts1[k] and counts2[k]),
                        ("LIST 1 ONLY", lambda k: counts1[k] and not counts2[k]),
                        ("LIST 2 ONLY", lambda k: counts2[k] and not counts1[k])):
        chosen = [k for k in keys if pick(k)]
        out.append(b"\r\n\r\n=====================\r\n   %s (%d)\r\n" % (title.encode(), len(chosen)))
        for k in chosen:
            out.append(b"%3d %3d   %s\r\n" % (counts1[k], counts2[k], shown[k]))
    sys.stdout.buffer.write(b"".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
