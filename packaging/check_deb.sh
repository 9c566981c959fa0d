#!/bin/sh
# The Debian package made from this build: lintian finds no error in it,
# and unpacked it gives a pairsift whose --version and manual page work.
#   check_deb.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$source/packaging/make_deb.sh" "$build" "$source" "$version" 2027-01-03 \
  "NppPairsift developers <maintainers@example.invalid>" https://example.invalid/NppPairsift "$work/pairsift.deb"
failed=0
if command -v lintian >/dev/null 2>&1; then
  if lintian --fail-on error "$work/pairsift.deb" > "$work/lintian" 2>&1; then
    echo "lintian: no error ($(grep -c '^W:' "$work/lintian") warnings)"
  else
    echo "FAIL: lintian:"; cat "$work/lintian"; failed=1
  fi
else
  echo "FAIL: lintian is missing (apt-get install lintian)"; failed=1
fi
dpkg-deb -x "$work/pairsift.deb" "$work/unpacked"
if [ "$("$work/unpacked/usr/bin/pairsift" --version)" = "pairsift $version" ]; then
  echo "the unpacked pairsift says its version"
else
  echo "FAIL: the unpacked pairsift --version"; failed=1
fi
if MANWIDTH=80 man -l "$work/unpacked/usr/share/man/man1/pairsift.1.gz" 2>/dev/null | grep -q 'pairsift - '; then
  echo "the unpacked manual page renders"
else
  echo "FAIL: the unpacked manual page"; failed=1
fi
exit "$failed"
