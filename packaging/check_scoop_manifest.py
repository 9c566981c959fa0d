#!/usr/bin/env python3
"""Holds a Scoop manifest to the zips it names: the version, each
architecture's hash equal to its zip's SHA-256, the zip's name at the end
of its URL, pairsift.exe as the command. With --release, also no address
that still holds a placeholder of the ordinary build, and https only, as
the plugin list entries' release check asks.

    check_scoop_manifest.py [--release] MANIFEST.json BUILD64 BUILD32
"""
import hashlib
import json
import sys

from check_plugin_entry import value_problem
from make_scoop_manifest import ARCHITECTURES, tool_zip

USAGE = "usage: check_scoop_manifest.py [--release] MANIFEST.json BUILD64 BUILD32"


def problems(manifest_path, builds, release=False):
    with open(manifest_path, encoding="utf-8") as source:
        manifest = json.load(source)
    found = []
    version = manifest.get("version", "")
    if manifest.get("bin") != "pairsift.exe":
        found.append("bin is not pairsift.exe")
    for scoop_name, arch in ARCHITECTURES.items():
        entry = manifest.get("architecture", {}).get(scoop_name, {})
        package = tool_zip(builds[scoop_name], version, arch)
        if not package.exists():
            found.append(f"no {package.name} for version {version!r}")
            continue
        if entry.get("hash") != hashlib.sha256(package.read_bytes()).hexdigest():
            found.append(f"the {scoop_name} hash is not the SHA-256 of {package.name}")
        if not entry.get("url", "").endswith("/" + package.name):
            found.append(f"the {scoop_name} url does not name {package.name}")
        if release:
            found += [problem for problem in [value_problem(f"{scoop_name} url", entry.get("url", ""))] if problem]
    if release:
        found += [problem for problem in [value_problem("homepage", manifest.get("homepage", ""))] if problem]
    return found


def main(arguments):
    if any(argument in ("-h", "--help") for argument in arguments):
        print(USAGE)
        return 0
    release = arguments[:1] == ["--release"]
    paths = arguments[1:] if release else arguments
    if len(paths) != 3:
        print(USAGE, file=sys.stderr)
        return 2
    manifest_path, build64, build32 = paths
    found = problems(manifest_path, {"64bit": build64, "32bit": build32}, release)
    for problem in found:
        print(f"FAIL: {manifest_path}: {problem}")
    if not found:
        kind = "a Scoop manifest ready for release" if release else "a valid Scoop manifest"
        print(f"{manifest_path}: {kind}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
