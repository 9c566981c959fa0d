#!/bin/sh
# The disk the README's commands take, measured and held to the README's
# "Disk use" table: each row's figure must be within a factor of 1.5 of
# what is measured here.
#
#   sh tools/sizes.sh build   after tools/build.sh: the folders it made
#   sh tools/sizes.sh test    after tools/test.sh: build/, both Wine
#                             prefixes and the installed tool
set -eu
cd "$(dirname "$0")/.."
stage=$1

megabytes() { du -sm "$@" 2>/dev/null | awk '{ total += $1 } END { print total + 0 }'; }

# The README's figure for a row, in MB: "| label | about 190 MB |".
stated() {
  awk -F'|' -v label="$1" '$2 ~ "^ *" label " *$" {
    split($3, words, " "); n = words[2]; unit = words[3]
    print (unit == "GB" ? n * 1000 : n) }' README.md
}

failed=0
check() {
  label=$1 measured=$2
  figure=$(stated "$label")
  echo "size: $label: $measured MB (the README says ${figure:-nothing} MB)"
  if [ -z "$figure" ] || ! awk -v m="$measured" -v f="$figure" 'BEGIN { exit !(m <= 1.5 * f && f <= 1.5 * m) }'; then
    echo "FAIL: the README's Disk use row \"$label\" is not within 1.5 x of $measured MB"
    failed=1
  fi
}

case $stage in
  build)
    check "build/ after tools/build.sh" "$(megabytes build/dev build/mingw64 build/mingw32 build/release)" ;;
  test)
    check "build/ after tools/test.sh" "$(megabytes build)"
    check "64-bit Wine prefix" "$(megabytes "${WINEPREFIX:-${TMPDIR:-/tmp}/pairsift-wineprefix}")"
    check "32-bit Wine prefix" "$(megabytes "${WINEPREFIX32:-${TMPDIR:-/tmp}/pairsift-wineprefix32}")"
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' EXIT
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
    cmake --install build/release --prefix "$prefix" >/dev/null
    kilobytes=$(du -sk --apparent-size "$prefix" | cut -f1)
    check "the installed tool" "$(awk -v k="$kilobytes" 'BEGIN { printf "%.1f", k / 1024 }')" ;;
  *) echo "usage: sh tools/sizes.sh build|test" >&2; exit 2 ;;
esac
exit "$failed"
