#!/usr/bin/env python3
"""Holds a plugin list entry against the list's rules and the zip it names:
every field there, the zip holding <folder-name>.dll at its root, the DLL's
FileVersion equal to "version" (the version resource's string and its
numeric field, which the plugin list's own check reads), "id" equal to the
zip's SHA-256. With --release, also no field that still holds a placeholder
of the ordinary build (example.invalid, "placeholder"), and addresses over
https.

    check_plugin_entry.py [--release] ENTRY.json ZIP

Run it with the Python that has pefile (Debian's /usr/bin/python3 with
python3-pefile, which tools/deps.sh installs).
"""
import hashlib
import io
import json
import re
import sys
import zipfile

REQUIRED = ["folder-name", "display-name", "version", "id", "repository", "description", "author", "homepage"]


def value_problem(field, value, address=True):
    """What keeps one field of a release from being published, or None."""
    if "example.invalid" in value or "placeholder" in value.lower():
        return (f"{field} {value!r} is a placeholder: set PAIRSIFT_RELEASE_URL, PAIRSIFT_AUTHOR "
                "and PAIRSIFT_HOMEPAGE")
    if address and not value.startswith("https://"):
        return f"{field} {value!r} is not an https address"
    return None


def release_problems(entry):
    found = [value_problem(field, entry[field], field != "author") for field in ("repository", "author", "homepage")]
    return [problem for problem in found if problem]


def problems(entry_path, zip_path, release=False):
    import pefile  # only here: the build reads release_problems without it

    with open(entry_path, encoding="utf-8") as source:
        entry = json.load(source)
    found = [f"no {field!r}" for field in REQUIRED if not isinstance(entry.get(field), str) or not entry[field]]
    if found:
        return found
    if release:
        found += release_problems(entry)
    with open(zip_path, "rb") as package:
        data = package.read()
    if entry["id"] != hashlib.sha256(data).hexdigest():
        found.append("id is not the zip's SHA-256 in lower-case hex")
    if not re.fullmatch(r"[0-9]+(\.[0-9]+){0,3}", entry["version"]):
        found.append(f"version {entry['version']!r} is not dotted numbers")
    if not entry["repository"].endswith(".zip"):
        found.append("repository is not the zip's URL")
    versions = entry.get("npp-compatible-versions")
    if versions is not None and not re.fullmatch(r"\[[0-9.]*,[0-9.]*\]", versions):
        found.append(f"npp-compatible-versions {versions!r} is not a range [min,max]")
    dll_name = entry["folder-name"] + ".dll"
    with zipfile.ZipFile(io.BytesIO(data)) as package:
        if dll_name not in package.namelist():
            return found + [f"the zip holds no {dll_name} at its root"]
        dll = pefile.PE(data=package.read(dll_name))
    file_version = None
    for info in getattr(dll, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                file_version = table.entries.get(b"FileVersion", file_version)
    if file_version is None or file_version.decode() != entry["version"]:
        found.append(f"the DLL's FileVersion {file_version!r} is not version {entry['version']!r}")
    fixed = getattr(dll, "VS_FIXEDFILEINFO", None)
    numeric = None
    if fixed:
        info = fixed[0]
        numeric = (info.FileVersionMS >> 16, info.FileVersionMS & 0xFFFF, info.FileVersionLS >> 16,
                   info.FileVersionLS & 0xFFFF)
    wanted = tuple(int(part) for part in (entry["version"].split(".") + ["0"] * 4)[:4]) \
        if re.fullmatch(r"[0-9]+(\.[0-9]+){0,3}", entry["version"]) else None
    if numeric is None or numeric != wanted:
        shown = ".".join(map(str, numeric)) if numeric else None
        found.append(f"the DLL's numeric file version {shown!r} is not version {entry['version']!r}")
    return found


USAGE = "usage: check_plugin_entry.py [--release] ENTRY.json ZIP"


def checked(arguments, usage, count, problems_of, said, help_text=""):
    """A release check's command line, [--release] and `count` paths: each
    problem that problems_of(paths, release) finds, printed, else what
    said(paths, release) says of the file. Its exit status."""
    if any(argument in ("-h", "--help") for argument in arguments):
        print(usage)
        if help_text:
            print(help_text)
        return 0
    release = arguments[:1] == ["--release"]
    paths = arguments[1:] if release else arguments
    if len(paths) != count:
        print(usage, file=sys.stderr)
        return 2
    found = problems_of(paths, release)
    for problem in found:
        print(f"FAIL: {paths[0]}: {problem}")
    if not found:
        print(f"{paths[0]}: {said(paths, release)}")
    return 1 if found else 0


def main(arguments):
    return checked(
        arguments, USAGE, 2, lambda paths, release: problems(paths[0], paths[1], release),
        lambda paths, release: ("a plugin list entry ready for release" if release else "a valid plugin list entry")
        + f" for {paths[1]}",
        __doc__.strip().split("\n\n")[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
