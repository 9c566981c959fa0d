#!/bin/sh
# The tool's peak memory in memory, -j1 and the default -j, on the usual
# documents and on uneven ones whose first bytes say little of the rest:
# each against the file and the report it writes, and against the bound
# 1.3 x (file + report) + 20 MB. With OLD set, the same for another build
# of the tool, in turn, for a side-by-side table.
#
#   sh bench/memory.sh [TOOL]        (TOOL: build/bench/cli/pairsift)
#   OLD=/path/to/old/pairsift sh bench/memory.sh TOOL
#   SHAPES="tail-10m short-1m" sh bench/memory.sh TOOL
#
# MB are 10^6 bytes. Needs /usr/bin/time; the documents go to
# build/bench-docs.
set -eu
cd "$(dirname "$0")/.."
tool=${1:-build/bench/cli/pairsift}
old=${OLD:-}
shapes=${SHAPES:-"short-1m numbered-1m tail-10m blanks-long-20k tail-50m blanks-long-200k"}
docs=build/bench-docs
maker=build/bench/bench/make_document
if [ ! -x "$maker" ] || [ ! -x "$tool" ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
mkdir -p "$docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Peak resident MB of one run, its output to $work/out.
peak() {
  /usr/bin/time -f %M -o "$work/time" "$@" > "$work/out"
  awk '{ printf "%.0f", $1 * 1024 / 1000000 }' "$work/time"
}

echo "$(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); peak resident MB, one run each"
printf '%-18s %8s %8s | %6s %8s %6s' shape 'file MB' 'rep. MB' bound '-j1' '-j'
[ -n "$old" ] && printf ' | %8s %6s' 'old -j1' 'old -j'
printf '\n'
for shape in $shapes; do
  file="$docs/$shape.txt"
  [ -f "$file" ] || "$maker" "$shape" "$file"
  one=$(peak "$tool" -j1 "$file")
  cp "$work/out" "$work/expected"
  many=$(peak "$tool" "$file")
  cmp -s "$work/out" "$work/expected" || { echo "FAILED: -j1 and -j differ on $shape" >&2; exit 1; }
  bytes=$(wc -c < "$file")
  report=$(wc -c < "$work/expected")
  line=$(awk -v s="$shape" -v f="$bytes" -v r="$report" -v a="$one" -v b="$many" 'BEGIN {
    m = 1000000; bound = 1.3 * (f + r) / m + 20
    printf "%-18s %8.0f %8.0f | %6.0f %8d %6d", s, f / m, r / m, bound, a, b }')
  if [ -n "$old" ]; then
    oldone=$(peak "$old" -j1 "$file")
    oldmany=$(peak "$old" "$file")
    line="$line $(printf ' | %8d %6d' "$oldone" "$oldmany")"
  fi
  echo "$line"
done
