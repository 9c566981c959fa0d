#!/usr/bin/env python3
"""A Scoop manifest for the Windows tool, from the two builds' zips: the
version, the release's addresses and the home page as the 64-bit build's
CMake cache holds them (placeholders unless a release sets them), each
zip's SHA-256, and pairsift.exe on PATH.

    make_scoop_manifest.py OUTPUT.json BUILD64 BUILD32
"""
import hashlib
import json
import pathlib
import sys

ARCHITECTURES = {"64bit": "x64", "32bit": "x86"}


def cached(build, name):
    for line in (pathlib.Path(build) / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        key, _, value = line.partition("=")
        if key.split(":")[0] == name:
            return value
    raise SystemExit(f"make_scoop_manifest.py: {name} is not in {build}/CMakeCache.txt")


def tool_zip(build, version, arch):
    return pathlib.Path(build) / f"pairsift-{version}-windows-{arch}.zip"


def manifest(build64, build32):
    version = cached(build64, "CMAKE_PROJECT_VERSION")
    url = cached(build64, "PAIRSIFT_RELEASE_URL")
    builds = {"64bit": build64, "32bit": build32}
    architecture = {}
    for scoop_name, arch in ARCHITECTURES.items():
        package = tool_zip(builds[scoop_name], version, arch)
        architecture[scoop_name] = {
            "url": f"{url}/{package.name}",
            "hash": hashlib.sha256(package.read_bytes()).hexdigest(),
        }
    return {
        "version": version,
        "description": "Compares two lists of lines, ignoring case and counting repeats "
                       "(the command-line twin of the Notepad++ plugin NppPairsift)",
        "homepage": cached(build64, "PAIRSIFT_HOMEPAGE"),
        "license": "MIT",
        "architecture": architecture,
        "bin": "pairsift.exe",
    }


def main(arguments):
    if len(arguments) != 3:
        print("usage: make_scoop_manifest.py OUTPUT.json BUILD64 BUILD32", file=sys.stderr)
        return 2
    output, build64, build32 = arguments
    pathlib.Path(output).parent.mkdir(parents=True, exist_ok=True)
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        json.dump(manifest(build64, build32), out, indent=4)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
