#!/usr/bin/env python3
"""Sets a PE file's time stamp to zero and its checksum to match, in place.

    clear_pe_timestamp.py FILE ...

The linker leaves the stamp at zero when told to, but objcopy (stripping)
writes the current time, so two builds of the same sources would differ.
"""
import struct
import sys


def checksum(data, field):
    """The PE checksum: 16-bit words summed with carries folded back in,
    the checksum field itself skipped, plus the file's length."""
    padded = data + b"\0" * (len(data) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    total -= sum(struct.unpack_from("<HH", data, field))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def clear(path):
    with open(path, "rb") as source:
        data = bytearray(source.read())
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE file")
    struct.pack_into("<I", data, header + 8, 0)  # TimeDateStamp
    field = header + 24 + 64  # the optional header's CheckSum
    struct.pack_into("<I", data, field, 0)
    struct.pack_into("<I", data, field, checksum(bytes(data), field))
    with open(path, "wb") as target:
        target.write(data)


if __name__ == "__main__":
    for name in sys.argv[1:]:
        clear(name)
