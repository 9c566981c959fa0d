#!/bin/sh
# The whole test suite, warnings as errors: native tests, the same tests
# under ASan and UBSan, the engine and the tool out of core under TSan, both
# Windows DLLs and tools under Wine, the reproducible zips, the plugin in a
# real Notepad++ when one is there (PAIRSIFT_EDITORS), static analysis, and
# a minute of fuzzing (PAIRSIFT_FUZZ_SECONDS).
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/pairsift-wineprefix}" WINEDEBUG=-all

began=$(date +%s)
last=$began
# Each step's heading, and how long the one before it took.
step() {
  now=$(date +%s)
  [ "$now" -gt "$began" ] && printf '(%d s)\n' $((now - last))
  last=$now
  printf '\n== %s\n' "$*"
}

step "the Quick start's build (tools/build.sh)"
sh tools/build.sh

step "native build and tests"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "ThreadSanitizer over the threaded comparison and the tool out of core"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan

step "Windows DLL and tool under Wine"
cmake --preset mingw64-ci -DPAIRSIFT_NATIVE_TOOL="$PWD/build/ci/cli/pairsift" >/dev/null
cmake --build --preset mingw64-ci -j "$jobs"
ctest --preset mingw64-ci

step "32-bit Windows DLL and tool under Wine"
cmake --preset mingw32-ci -DPAIRSIFT_NATIVE_TOOL="$PWD/build/ci/cli/pairsift" >/dev/null
cmake --build --preset mingw32-ci -j "$jobs"
ctest --preset mingw32-ci

step "reproducible packages, and the Scoop manifest of the tool zips"
sh packaging/check_reproducible.sh
sh packaging/check_scoop.sh build/mingw64-ci build/mingw32-ci

step "the plugin in a real Notepad++"
# Only the portable Notepad++ folders that PAIRSIFT_EDITORS names: nothing
# is taken from a shared folder that another user may have filled.
PAIRSIFT_EDITORS=${PAIRSIFT_EDITORS:-}
PAIRSIFT_BUILD64=build/mingw64-ci PAIRSIFT_BUILD32=build/mingw32-ci PAIRSIFT_NATIVE=build/ci \
  sh tools/real_editor_check.sh $PAIRSIFT_EDITORS

step "static analysis and formatting"
sh tools/lint.sh

step "fuzzing (${PAIRSIFT_FUZZ_SECONDS:-60} s)"
sh tools/fuzz.sh "${PAIRSIFT_FUZZ_SECONDS:-60}"

step "disk use against the README"
# What Wine and ThreadSanitizer leave in the temporary folder: each Wine
# server's folder, with only its lock once it has stopped, and an empty TSan
# file. Only this user's go, and no folder whose server still runs (it
# holds the server's socket).
tmp=${TMPDIR:-/tmp}
for prefix in "$WINEPREFIX" "${WINEPREFIX32:-$tmp/pairsift-wineprefix32}"; do
  [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
done
sleep 1
for server in "$tmp"/wine-*/server-*; do
  [ -d "$server" ] && [ -O "$server" ] && [ ! -e "$server/socket" ] && rm -f "$server/lock" && rmdir "$server" 2>/dev/null
  rmdir "$(dirname "$server")" 2>/dev/null || true
done
find "$tmp" -maxdepth 1 -name 'tsan.rodata.*' -user "$(id -u)" -empty -delete 2>/dev/null || true
sh tools/sizes.sh test
echo "tools/test.sh: every step passed in $(( ($(date +%s) - began) / 60 )) minutes on $(nproc) cores (load $(cut -d' ' -f1-3 /proc/loadavg))"
