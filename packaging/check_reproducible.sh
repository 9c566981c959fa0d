#!/bin/sh
# The plugin zips built twice, from two copies of the sources in folders of
# different names and lengths, must be the same bytes.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One commit date for both, as a build of one commit would have.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1767225600)}
export SOURCE_DATE_EPOCH
failed=0
for arch in x86_64 i686; do
  for copy in a somewhere/much/longer; do
    mkdir -p "$work/$copy/src"
    git ls-files -z --cached --others --exclude-standard | xargs -0 tar cf - | tar xf - -C "$work/$copy/src"
    cmake -S "$work/$copy/src" -B "$work/$copy/build-$arch" -DCMAKE_BUILD_TYPE=Release -DPAIRSIFT_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$work/$copy/src/cmake/mingw-w64-$arch.cmake" >/dev/null
    cmake --build "$work/$copy/build-$arch" -j "$jobs" --target plugin_zip >/dev/null
  done
  zip=$(ls "$work/a/build-$arch"/NppPairsift_*.zip)
  other="$work/somewhere/much/longer/build-$arch/$(basename "$zip")"
  if cmp -s "$zip" "$other"; then
    echo "$(basename "$zip"): the same bytes from both builds, SHA-256 $(sha256sum "$zip" | cut -d' ' -f1)"
  else
    echo "FAIL: $(basename "$zip") differs between the two builds"
    failed=1
  fi
done
exit "$failed"
