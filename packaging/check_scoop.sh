#!/bin/sh
# The Scoop manifest made from two builds' tool zips: it names their hashes,
# the release check refuses its placeholder addresses, takes it once they
# are real, and refuses a wrong hash.
#   check_scoop.sh BUILD64 BUILD32
set -eu
build64=$1 build32=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # status, text in the output, what, command...
  status=$1 text=$2 what=$3; shift 3
  set +e; "$@" > "$work/out" 2>&1; got=$?; set -e
  if [ "$got" -eq "$status" ] && grep -q -F "$text" "$work/out"; then echo "ok: $what"; else
    echo "FAIL: $what: exit $got, expected $status and '$text' in:"; cat "$work/out"; failed=1
  fi
}
python3 "$here/make_scoop_manifest.py" "$work/pairsift.json" "$build64" "$build32"
expect 0 "a valid Scoop manifest" "the ordinary build's manifest" \
  python3 "$here/check_scoop_manifest.py" "$work/pairsift.json" "$build64" "$build32"
expect 1 "placeholder" "its placeholders in release mode" \
  python3 "$here/check_scoop_manifest.py" --release "$work/pairsift.json" "$build64" "$build32"
sed 's|https://example.invalid/NppPairsift|https://github.com/npppairsift/NppPairsift|' "$work/pairsift.json" > "$work/real.json"
expect 0 "ready for release" "the manifest with real addresses" \
  python3 "$here/check_scoop_manifest.py" --release "$work/real.json" "$build64" "$build32"
sed 's|"hash": "[0-9a-f]|"hash": "x|' "$work/pairsift.json" > "$work/wrong.json"
expect 1 "SHA-256" "a wrong hash" python3 "$here/check_scoop_manifest.py" "$work/wrong.json" "$build64" "$build32"
exit "$failed"
