#!/bin/sh
# Baseline for the benchmarks: the same comparison as a shell pipeline with
# LC_ALL=C sort, uniq -c and join. Keys are shown folded (no first-met form).
set -eu
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$(printf '\t')
awk -v dir="$tmp" '
  { sub(/[ \t\r\000]+$/, "") }
  /^$/ { if (open) { block++; open = 0 } next }
  { if (block >= 2) exit; open = 1; print > (dir "/list" (block + 1)) }
' "$1"
for i in 1 2; do
  touch "$tmp/list$i"
  tr 'A-Z' 'a-z' < "$tmp/list$i" | sort | uniq -c | sed 's/^ *\([0-9]*\) /\1\t/' | awk -F "$tab" '{ print $2 "\t" $1 }' | sort -t "$tab" -k1,1 > "$tmp/count$i"
done
join -t "$tab" -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$tmp/count1" "$tmp/count2" > "$tmp/joined"
printf '\r\n\r\n=====================\r\n     COMMON\r\n'
awk -F "$tab" '$2 > 0 && $3 > 0 { printf "%3d %3d   %s\r\n", $2, $3, $1 }' "$tmp/joined"
printf '\r\n\r\n=====================\r\n   LIST 1 ONLY\r\n'
awk -F "$tab" '$3 == 0 { printf "%3d   %s\r\n", $2, $1 }' "$tmp/joined"
printf '\r\n\r\n=====================\r\n   LIST 2 ONLY\r\n'
awk -F "$tab" '$2 == 0 { printf "%3d   %s\r\n", $3, $1 }' "$tmp/joined"
