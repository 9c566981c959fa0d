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
# the document of 2 x N lines w<number> with CR LF comes from the project's
# generator (bench/make_document numbered-N). Needs the native tool and the
# generator (sh tools/build.sh, or the folder PAIRSIFT_NATIVE names).
# FLOOR=PROGRAM adds, each round, a native reference program run on the same
# document (such as floor_radix, built by the optional
# ../shared/bench-floors/build_floors.sh), twice, the second run timed, and
# the medians of each build's ratio to it.
set -u
cd "$(dirname "$0")/.."
[ $# -ge 4 ] || { echo "usage: bash tools/real_editor_timing.sh BEFORE.dll AFTER.dll RIG N [ROUNDS]" >&2; exit 1; }
before=$(readlink -f "$1") after=$(readlink -f "$2") rig=$3 n=$4 rounds=${5:-5}
native=${PAIRSIFT_NATIVE:-build/dev}
tool=$native/cli/pairsift generate=$native/bench/make_document
for needed in "$rig/run-plugin.sh" "$tool" "$generate" "$before" "$after"; do
  [ -e "$needed" ] || { echo "real editor timing: $needed is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generate" "numbered-$n" "$work/doc.txt" || { echo "real editor timing: no document of 2 x $n lines" >&2; exit 1; }
"$tool" -d "$work/doc.txt" > "$work/expected.txt"
floor=${FLOOR:-}
if [ -n "$floor" ] && ! "$floor" "$work/doc.txt" | cmp -s - <("$tool" "$work/doc.txt"); then
  echo "real editor timing: $floor does not write the report of the document" >&2; exit 1
fi
echo "editor: $rig; 2 x $n lines; $(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
: > "$work/ratios"
for round in $(seq "$rounds"); do
  floor_seconds=""
  if [ -n "$floor" ]; then
    # Its first run after the editor pays for the pages the editor gave
    # back; the second is the one timed.
    "$floor" "$work/doc.txt" > /dev/null
    start=$(date +%s.%N); "$floor" "$work/doc.txt" > /dev/null; end=$(date +%s.%N)
    floor_seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    echo "round $round floor: $floor_seconds s"
  fi
  for build in before after; do
    dll=$before; [ "$build" = after ] && dll=$after
    seconds=$(REALHOST=$rig "$rig/run-plugin.sh" --time "$dll" "$work/doc.txt" "$work/out.txt" 2>&1 |
              sed -n 's/^COMMAND_SECONDS //p' | tr -d '\r')
    same=different; cmp -s "$work/expected.txt" "$work/out.txt" && same="same bytes"
    echo "round $round $build: ${seconds:-?} s, $same"
    [ -n "$floor_seconds" ] && [ -n "$seconds" ] && echo "$build $seconds $floor_seconds" >> "$work/ratios"
  done
done
if [ -s "$work/ratios" ]; then
  for build in before after; do
    awk -v b="$build" '$1 == b { r[++n] = $2 / $3 }
      END { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
            if (n) printf "%s: the command %.2f x the floor (median of %d rounds)\n", b, r[int((n + 1) / 2)], n }' "$work/ratios"
  done
fi
