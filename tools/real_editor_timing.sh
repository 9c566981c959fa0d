#!/bin/bash
# Two builds of the plugin timed in turn in a real Notepad++ under Wine,
# so that a noisy machine weighs on both alike: for each round, the command
# as the editor runs it (COMMAND_SECONDS from the rig's run-plugin.sh
# --time) with BEFORE.dll, then with AFTER.dll, and whether the saved
# document is what `pairsift -d` writes.
#
#   bash tools/real_editor_timing.sh BEFORE.dll AFTER.dll RIG N [ROUNDS]
#
# RIG is a folder laid out by the optional ../shared/real-editor/setup.sh;
# the document of 2 x N short lines comes from
# ../shared/bench-floors/gen_doc.py. Needs the native tool (build/dev).
set -u
cd "$(dirname "$0")/.."
before=$(readlink -f "$1") after=$(readlink -f "$2") rig=$3 n=$4 rounds=${5:-5}
generate=../shared/bench-floors/gen_doc.py
[ -x "$rig/run-plugin.sh" ] && [ -f "$generate" ] || { echo "real editor timing: no $rig/run-plugin.sh or $generate; skipped"; exit 0; }
tool=${PAIRSIFT_NATIVE:-build/dev}/cli/pairsift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$generate" "$n" "$work/doc.txt" >/dev/null
"$tool" -d "$work/doc.txt" > "$work/expected.txt"
echo "editor: $rig; 2 x $n lines; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for build in before after; do
    dll=$before; [ "$build" = after ] && dll=$after
    seconds=$(REALHOST=$rig "$rig/run-plugin.sh" --time "$dll" "$work/doc.txt" "$work/out.txt" 2>&1 |
              sed -n 's/^COMMAND_SECONDS //p' | tr -d '\r')
    same=different; cmp -s "$work/expected.txt" "$work/out.txt" && same="same bytes"
    echo "round $round $build: ${seconds:-?} s, $same"
  done
done
