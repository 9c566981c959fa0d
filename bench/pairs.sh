#!/bin/sh
# Two commands run in turn, A then B, RUNS times, on the given processors
# (taskset), their output thrown away: prints LABEL, the median seconds and
# peak MB of each, and the median of the pairs' time ratios A/B, so that a
# machine whose speed drifts weighs on both alike.
#
#   sh bench/pairs.sh LABEL CPUS RUNS 'COMMAND A' 'COMMAND B'
#
# Each command is split into words as the shell splits them (no quoting
# inside). Needs /usr/bin/time and taskset.
set -eu
label=$1 cpus=$2 runs=$3 a=$4 b=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
  # shellcheck disable=SC2086
  /usr/bin/time -f "%e %M" -o "$work/a" taskset -c "$cpus" $a > /dev/null
  # shellcheck disable=SC2086
  /usr/bin/time -f "%e %M" -o "$work/b" taskset -c "$cpus" $b > /dev/null
  echo "$(cat "$work/a") $(cat "$work/b")" >> "$work/pairs"
  i=$((i + 1))
done
awk -v s="$label" '{ a[NR] = $1; b[NR] = $3; r[NR] = ($3 > 0 ? $1 / $3 : 0); ma[NR] = $2; mb[NR] = $4 }
  function median(x, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t } return x[int((n + 1) / 2)] }
  END { n = NR; ta = median(a, n); tb = median(b, n); tr = median(r, n); pa = median(ma, n) / 1024; pb = median(mb, n) / 1024
        printf "%-12s %8.2fs %8.2fs %7.2fx %8.0f %8.0f %7.2fx\n", s, ta, tb, tr, pa, pb, pa / pb }' "$work/pairs"
