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

from check_plugin_entry import checked, value_problem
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
    return checked(
        arguments, USAGE, 3,
        lambda paths, release: problems(paths[0], {"64bit": paths[1], "32bit": paths[2]}, release),
        lambda paths, release: "a Scoop manifest ready for release" if release else "a valid Scoop manifest")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
