#!/usr/bin/env python3
"""Writes a zip that is the same bytes from build to build: the files in the
order given, one fixed time stamp, fixed permissions, no extra fields.

    make_zip.py OUT STAMP FILE[=NAME] ...

STAMP is seconds since 1970 (SOURCE_DATE_EPOCH) or a day, YYYY-MM-DD, at
midnight UTC.
"""
import calendar
import sys
import time
import zipfile


def seconds_of(stamp):
    if "-" in stamp:
        return calendar.timegm(time.strptime(stamp, "%Y-%m-%d"))
    return int(stamp)


def main(out, stamp, files):
    # Zip times have two-second steps and start in 1980.
    stamp = time.gmtime(max(seconds_of(stamp), 315532800))[:6]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        for entry in files:
            path, _, name = entry.partition("=")
            info = zipfile.ZipInfo(name or path.rsplit("/", 1)[-1], date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so the permission bits below are read
            info.external_attr = 0o644 << 16
            with open(path, "rb") as source:
                package.writestr(info, source.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
