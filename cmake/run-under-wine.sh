#!/bin/sh
# Runs a Windows test program under Wine in a throwaway prefix.
set -e
: "${WINEPREFIX:=${TMPDIR:-/tmp}/pairsift-wineprefix}"
export WINEPREFIX WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
fi
if command -v wine64 >/dev/null 2>&1; then exec wine64 "$@"; else exec wine "$@"; fi
