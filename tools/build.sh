#!/bin/sh
# Builds everything (the native tool, the Windows DLLs for 64-bit and 32-bit
# Notepad++, their zips and pairsift.exe) and runs the tool on the bundled example.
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

echo
echo "Built:"
echo "  native tool:      build/dev/cli/pairsift"
echo "  Notepad++ plugin: build/mingw64/bin/NppPairsift.dll"
echo "  plugin zip:       build/mingw64/NppPairsift_x64.zip (SHA-256 $(sha256sum build/mingw64/NppPairsift_x64.zip | cut -d' ' -f1))"
echo "  plugin list:      build/mingw64/NppPairsift_x64.json"
echo "  Windows tool:     build/mingw64/pairsift.exe, in $(ls build/mingw64/pairsift-*-windows-x64.zip)"
echo "  32-bit plugin:    build/mingw32/NppPairsift_x86.zip (SHA-256 $(sha256sum build/mingw32/NppPairsift_x86.zip | cut -d' ' -f1))"
echo "  32-bit tool:      $(ls build/mingw32/pairsift-*-windows-x86.zip)"
echo
echo "build/dev/cli/pairsift examples/fruit.txt:"
build/dev/cli/pairsift examples/fruit.txt
echo
sh tools/sizes.sh build || echo "(the README's Disk use table wants updating)"
