#!/bin/sh
# Runs a Windows program under Wine in a throwaway prefix per architecture:
#   run-under-wine.sh [--x86] PROGRAM [ARGS]
# 64-bit programs go to wine64: once wine32 is installed, Debian's `wine`
# picks the 32-bit loader, which fails in a 64-bit prefix.
set -e
if [ "${1:-}" = --x86 ]; then
  shift
  : "${WINEPREFIX32:=${TMPDIR:-/tmp}/pairsift-wineprefix32}"
  WINEPREFIX=$WINEPREFIX32
  WINEARCH=win32
  export WINEARCH
  if [ -x /usr/lib/wine/wine ]; then loader=/usr/lib/wine/wine; else loader=wine; fi
else
  : "${WINEPREFIX:=${TMPDIR:-/tmp}/pairsift-wineprefix}"
  if [ -x /usr/lib/wine/wine64 ]; then loader=/usr/lib/wine/wine64
  elif command -v wine64 >/dev/null 2>&1; then loader=wine64
  else loader=wine; fi
fi
export WINEPREFIX WINEDEBUG=-all
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  "$loader" wineboot --init >/dev/null 2>&1 || true
fi
exec "$loader" "$@"
