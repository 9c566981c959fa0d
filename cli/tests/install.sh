#!/bin/sh
# cmake --install into a fresh prefix: the tool and its man page, and the
# page renders without warnings.
set -eu
build=$1 examples=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
check() { if eval "$2"; then :; else echo "FAIL: $1"; failed=1; fi; }
check "bin/pairsift installed" '[ -x "$prefix/bin/pairsift" ]'
check "man page installed" '[ -f "$prefix/share/man/man1/pairsift.1" ]'
check "bash completion installed" '[ -f "$prefix/share/bash-completion/completions/pairsift" ]'
check "zsh completion installed" '[ -f "$prefix/share/zsh/site-functions/_pairsift" ]'
check "installed tool runs" '"$prefix/bin/pairsift" "$examples/fruit.txt" | cmp -s - "$examples/fruit.report"'
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/pairsift.1" 2>&1 >/dev/null)
  check "man renders without warnings: $warnings" '[ -z "$warnings" ]'
  check "man page names every option" '(for o in --document --in-place --only --eol --format --zero-terminated --jobs --help --version "EXIT STATUS" FILE2; do
      MANWIDTH=200 man -l "$prefix/share/man/man1/pairsift.1" 2>/dev/null | grep -q -e "$o" || exit 1; done)'
fi
[ "$failed" -eq 0 ] && echo "install: all checks passed"
exit "$failed"
