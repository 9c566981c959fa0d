#!/bin/sh
# Builds everything (the native tool and its Debian package, the Windows DLLs
# for 64-bit and 32-bit Notepad++, their zips and pairsift.exe) and runs the
# tool on the bundled example.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh build
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
cmake --preset mingw64 >/dev/null
cmake --build --preset mingw64 -j "$jobs"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"
# The package holds the optimised build, the one that is installed.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target pairsift_deb

python3 packaging/make_scoop_manifest.py build/scoop/pairsift.json build/mingw64 build/mingw32

echo
echo "Built:"
echo "  native tool:      build/dev/cli/pairsift"
echo "  Debian package:   $(ls build/release/pairsift_*.deb)"
echo "  Notepad++ plugin: build/mingw64/bin/NppPairsift.dll"
echo "  plugin zip:       build/mingw64/NppPairsift_x64.zip (SHA-256 $(sha256sum build/mingw64/NppPairsift_x64.zip | cut -d' ' -f1))"
echo "  plugin list:      build/mingw64/NppPairsift_x64.json"
echo "  Windows tool:     build/mingw64/pairsift.exe, in $(ls build/mingw64/pairsift-*-windows-x64.zip)"
echo "  32-bit plugin:    build/mingw32/NppPairsift_x86.zip (SHA-256 $(sha256sum build/mingw32/NppPairsift_x86.zip | cut -d' ' -f1))"
echo "  32-bit tool:      $(ls build/mingw32/pairsift-*-windows-x86.zip)"
echo "  Scoop manifest:   build/scoop/pairsift.json"
echo
echo "build/dev/cli/pairsift examples/fruit.txt:"
build/dev/cli/pairsift examples/fruit.txt
echo
sh tools/sizes.sh build || echo "(the README's Disk use table wants updating)"
