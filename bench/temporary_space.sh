#!/bin/sh
# The most disk space an out-of-core run's temporary files take, against the
# input's size and the report's: polls the temporary folder while it runs.
#   sh bench/temporary_space.sh PAIRSIFT DOCUMENT [SIZE]
set -eu
tool=$1 document=$2 size=${3:-8M}
folder=$(mktemp -d)
report=$(mktemp)
trap 'rm -rf "$folder" "$report"' EXIT
"$tool" -S "$size" -T "$folder" "$document" > "$report" &
pid=$!
peak=0
while kill -0 "$pid" 2>/dev/null; do
  used=$(du -sb "$folder" 2>/dev/null | cut -f1)
  [ "$used" -gt "$peak" ] && peak=$used
done
wait "$pid"
input=$(wc -c < "$document")
output=$(wc -c < "$report")
awk -v p="$peak" -v i="$input" -v r="$output" 'BEGIN {
  printf "temporary files at most %d bytes: %.2f x the input (%d), %.2f x the report (%d)\n", p, p / i, i, p / r, r }'
