#!/bin/sh
# Three builds of one commit, made as a user makes them (the mingw presets,
# and the release preset for the Debian package): two clones in folders of
# different names and lengths, a while apart, and a `git archive` tree with
# no history, must give the same zips, plugin list entries and .deb, byte
# for byte. Nothing is set that a user would not set.
# Uncommitted changes are laid over all three, so that the check sees the
# work in progress too.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for copy in a somewhere/much/longer archive; do
  mkdir -p "$work/$copy/src"
  if [ "$copy" = archive ]; then
    git archive --format=tar HEAD | tar xf - -C "$work/$copy/src"
  else
    git clone -q "$PWD" "$work/$copy/src"
  fi
  git ls-files -z --cached --others --exclude-standard | xargs -0 tar cf - --ignore-failed-read 2>/dev/null |
    tar xf - -C "$work/$copy/src"
  for preset in mingw64 mingw32; do
    (cd "$work/$copy/src" && cmake --preset "$preset" >/dev/null &&
      cmake --build --preset "$preset" -j "$jobs" --target plugin_zip >/dev/null)
  done
  (cd "$work/$copy/src" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$jobs" --target pairsift_deb >/dev/null)
  # Time stamps taken from the clock would now differ.
  sleep 2
done
for preset in mingw64 mingw32 release; do
  for file in "$work/a/src/build/$preset"/*.zip "$work/a/src/build/$preset"/NppPairsift_*.json \
      "$work/a/src/build/$preset"/*.deb; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    same=true
    for copy in somewhere/much/longer archive; do
      if ! cmp -s "$file" "$work/$copy/src/build/$preset/$name"; then
        echo "FAIL: $name differs between the clone in a/ and the build in $copy/"
        same=false
        failed=1
      fi
    done
    $same && echo "$name: SHA-256 $(sha256sum "$file" | cut -d' ' -f1) from all three builds"
  done
done
[ -f "$(ls "$work/a/src/build/release"/*.deb 2>/dev/null | head -n1)" ] || { echo "FAIL: no .deb was made"; failed=1; }
exit "$failed"
