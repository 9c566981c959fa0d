#!/bin/bash
# The plugin at the 32-bit editor's memory limit, in a real Notepad++ under
# Wine: for each size, a document of 2 x N short lines (CR LF) is opened,
# the command run and its box answered, then x typed, Ctrl+Z and y typed,
# the document saved and the editor quit. One line a size: the outcome
# (complete, unchanged or PARTIAL), when the box showed, and whether the
# editor did all four afterwards.
#
#   bash tools/real_editor_limits.sh DLL RIG [N...]
#
# RIG is a folder laid out by the optional ../shared/real-editor/setup.sh
# (ARCH=x86), whose run-observe.sh drives the editor; the documents of
# w<number> lines with CR LF come from the project's generator
# (bench/make_document numbered-N). The default sizes go from 2 x 5M to
# 2 x 10M in steps of 0.5M. Needs the native tool and the generator (sh
# tools/build.sh, or the folder PAIRSIFT_NATIVE names).
set -u
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: bash tools/real_editor_limits.sh DLL RIG [N...]" >&2; exit 1; }
dll=$(readlink -f "$1") rig=$2; shift 2
[ $# -gt 0 ] || set -- 5000000 5500000 6000000 6500000 7000000 7500000 8000000 8500000 9000000 9500000 10000000
observe=../shared/real-editor/run-observe.sh
native=${PAIRSIFT_NATIVE:-build/dev}
tool=$native/cli/pairsift generate=$native/bench/make_document
for needed in "$observe" "$rig" "$tool" "$generate" "$dll"; do
  [ -e "$needed" ] || { echo "real editor limits: $needed is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "editor: $rig; plugin: $dll; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
for n in "$@"; do
  doc="$work/d$n.txt" out="$work/out.txt"
  "$generate" "numbered-$n" "$doc" || { echo "real editor limits: no document of 2 x $n lines" >&2; exit 1; }
  log=$(AFTER_KEYS="x" AFTER_KEYS2="ctrl+z y" REALHOST=$rig ARCH=x86 timeout 900 \
        bash "$observe" --time "$dll" "$doc" "$out" 2>&1 | grep -v '^POLL')
  expected=$("$tool" -d "$doc" | wc -c)
  value() { echo "$log" | sed -n "s/^$1 \\([0-9.]*\\).*/\\1/p" | head -n1; }
  before=$(value LENGTH_BEFORE) after=$(value LENGTH_AFTER_CMD)
  typed=$(value LENGTH_AFTER_KEYS) again=$(value LENGTH_AFTER_KEYS2)
  box=$(value BOX_AFTER_S) seconds=$(value COMMAND_SECONDS)
  if [ "$after" = "$expected" ]; then outcome=complete
  elif [ "$after" = "$before" ]; then outcome=unchanged
  else outcome=PARTIAL; fi
  # x adds a byte; Ctrl+Z takes it back (the report is a step of its own); y adds one.
  works=no
  if [ -n "$after" ] && [ "$typed" = $((after + 1)) ] && [ "$again" = $((after + 1)) ] &&
     echo "$log" | grep -q '^SAVE ok' && echo "$log" | grep -q '^QUIT ok'; then works=yes; fi
  echo "2 x $n: $outcome, box ${box:-none}, command ${seconds:-?} s, editor afterwards: $works"
  rm -f "$doc" "$out"
done
