#!/bin/sh
# Two builds of one commit, made as a user makes them (a clone, the mingw
# presets) in two folders of different names and lengths, a while apart,
# must give the same zips, byte for byte. Nothing is set that a user would
# not set. Uncommitted changes are laid over both clones, so that the check
# sees the work in progress too.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for copy in a somewhere/much/longer; do
  mkdir -p "$work/$copy"
  git clone -q "$PWD" "$work/$copy/src"
  git ls-files -z --cached --others --exclude-standard | xargs -0 tar cf - --ignore-failed-read 2>/dev/null |
    tar xf - -C "$work/$copy/src"
  for preset in mingw64 mingw32; do
    (cd "$work/$copy/src" && cmake --preset "$preset" >/dev/null &&
      cmake --build --preset "$preset" -j "$jobs" --target plugin_zip >/dev/null)
  done
  # Time stamps taken from the clock would now differ.
  sleep 2
done
for preset in mingw64 mingw32; do
  for zip in "$work/a/src/build/$preset"/*.zip; do
    name=$(basename "$zip")
    other="$work/somewhere/much/longer/src/build/$preset/$name"
    if cmp -s "$zip" "$other"; then
      echo "$name: the same bytes from both builds, SHA-256 $(sha256sum "$zip" | cut -d' ' -f1)"
    else
      echo "FAIL: $name differs between the two builds"
      failed=1
    fi
  done
done
exit "$failed"
