#!/bin/sh
# Out of core against in memory and against sort, on one document (for
# example 2 x 100M short lines: build/bench/bench/make_document short-100m):
# wall time and peak memory of `pairsift --memory=SIZE`, of pairsift in
# memory, and of `LC_ALL=C sort -S SIZE` on the same file (median of RUNS),
# both reports checked equal; then the time per input GB of two-list inputs
# of 2, 4 and 8 times a smaller budget, LINEAR (which must be small enough
# for such inputs to come from the document).
#   sh bench/out_of_core.sh PAIRSIFT DOCUMENT [SIZE] [RUNS] [LINEAR]
set -eu
tool=$1 document=$2 size=${3:-1G} runs=${4:-3} linear=${5:-128M}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median wall time and peak memory of RUNS runs of a command.
measure() {
  i=0
  : > "$work/times"
  while [ "$i" -lt "$runs" ]; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out"
    cat "$work/time" >> "$work/times"
    i=$((i + 1))
  done
  sort -n "$work/times" | awk -v n="$runs" 'NR == int((n + 1) / 2) {
    printf "%8.2f s  %7.0f MB peak\n", $1, $2 / 1024 }'
}
bytes_of() { awk -v s="$1" 'BEGIN {
  n = s + 0; u = substr(s, length(s)); m = 1
  if (u == "K") m = 2^10; if (u == "M") m = 2^20; if (u == "G") m = 2^30
  printf "%d", n * m }'; }

printf 'document: %s (%d bytes)\n' "$document" "$(wc -c < "$document")"
printf 'pairsift --memory=%s   ' "$size"; measure "$tool" --memory="$size" "$document"
cp "$work/out" "$work/out-of-core"
printf 'pairsift in memory      '; measure "$tool" --memory=1T "$document"
cmp -s "$work/out" "$work/out-of-core" && echo "same report in memory and out of core" ||
  { echo "the reports differ"; exit 1; }
printf 'LC_ALL=C sort -S %s     ' "$size"; measure env LC_ALL=C sort -S "$size" "$document"

# The lists apart, to take their first lines at each size.
awk -v one="$work/list1" -v two="$work/list2" '
  /^[ \t\r]*$/ { if (seen) cut = 1; next }
  { seen = 1; print > (cut ? two : one) }' "$document"
budget=$(bytes_of "$linear")
echo "two lists of each size, --memory=$linear:"
for times in 2 4 8; do
  want=$((budget * times / 2))
  head -c "$want" "$work/list1" | sed '$d' > "$work/a"
  head -c "$want" "$work/list2" | sed '$d' > "$work/b"
  total=$(($(wc -c < "$work/a") + $(wc -c < "$work/b")))
  result=$(measure "$tool" --memory="$linear" "$work/a" "$work/b")
  seconds=$(echo "$result" | awk '{print $1}')
  awk -v t="$times" -v b="$total" -v s="$seconds" -v r="$result" 'BEGIN {
    printf "  %d x the budget (%d bytes): %s, %.2f s per GB\n", t, b, r, s / (b / 1e9) }'
done
