#!/bin/sh
# The disk the README's commands take, measured and held to the README's
# "Disk use" table: each row's figure must be within a factor of 1.5 of
# what is measured here. With `times`, the one-core times that README.md
# and docs/performance.md give are measured again and held to within a
# factor of 1.25 the same way.
#
#   sh tools/sizes.sh build   after tools/build.sh: the folders it made
#   sh tools/sizes.sh test    after tools/test.sh: build/, both Wine
#                             prefixes and the installed tool
#   sh tools/sizes.sh times   the optimised tool (bench preset), -j1 on
#                             one core (taskset -c 1), RUNS=5 runs a
#                             document, medians; a benchmark, not a test:
#                             run it on a quiet machine, never in the suite
set -eu
cd "$(dirname "$0")/.."
stage=$1

megabytes() { du -sm "$@" 2>/dev/null | awk '{ total += $1 } END { print total + 0 }'; }

# The README's figure for a row, in MB: "| label | about 190 MB |".
stated() {
  awk -F'|' -v label="$1" '$2 ~ "^ *" label " *$" {
    split($3, words, " "); n = words[2]; unit = words[3]
    print (unit == "GB" ? n * 1000 : n) }' README.md
}

# Whether measured and stated lie within a factor of each other.
within() { awk -v m="$1" -v f="$2" -v k="$3" 'BEGIN { exit !(f > 0 && m <= k * f && f <= k * m) }'; }

failed=0
check() {
  label=$1 measured=$2
  figure=$(stated "$label")
  echo "size: $label: $measured MB (the README says ${figure:-nothing} MB)"
  if [ -z "$figure" ] || ! within "$measured" "$figure" 1.5; then
    echo "FAIL: the README's Disk use row \"$label\" is not within 1.5 x of $measured MB"
    failed=1
  fi
}

case $stage in
  build)
    check "build/ after tools/build.sh" "$(megabytes build/dev build/mingw64 build/mingw32 build/release)" ;;
  test)
    check "build/ after tools/test.sh" "$(megabytes build)"
    check "64-bit Wine prefix" "$(megabytes "${WINEPREFIX:-${TMPDIR:-/tmp}/pairsift-wineprefix}")"
    check "32-bit Wine prefix" "$(megabytes "${WINEPREFIX32:-${TMPDIR:-/tmp}/pairsift-wineprefix32}")"
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' EXIT
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
    cmake --install build/release --prefix "$prefix" >/dev/null
    kilobytes=$(du -sk --apparent-size "$prefix" | cut -f1)
    check "the installed tool" "$(awk -v k="$kilobytes" 'BEGIN { printf "%.1f", k / 1024 }')" ;;
  times)
    # The one-core table's rows name the generator's shapes: "| `short-1m` ... | 0.093 s | ...".
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake --preset bench >/dev/null
    cmake --build --preset bench -j "$jobs" >/dev/null
    docs=build/bench-docs
    mkdir -p "$docs"
    echo "times: $(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    shapes=$(awk -F'|' '/^\| `[a-z0-9-]+-1m`/ && $3 ~ / s *$/ { split($2, w, "`"); if (!seen[w[2]]++) print w[2] }' docs/performance.md)
    [ -n "$shapes" ] || { echo "FAIL: docs/performance.md has no one-core table"; exit 1; }
    low="" high=""
    for shape in $shapes; do
      [ -f "$docs/$shape.txt" ] || build/bench/bench/make_document "$shape" "$docs/$shape.txt"
      seconds=$(python3 - "$docs/$shape.txt" "${RUNS:-5}" <<'PY'
import statistics, subprocess, sys, time
runs = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", "1", "build/bench/cli/pairsift", "-j1", sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
    runs.append(time.perf_counter() - start)
print(f"{statistics.median(runs):.3f}")
PY
)
      stated=$(awk -F'|' -v s="$shape" '$2 ~ "^ `" s "`" && $3 ~ / s *$/ { split($3, w, " "); print w[1]; exit }' docs/performance.md)
      [ -n "$stated" ] || stated=0
      echo "time: $shape: $seconds s (docs/performance.md says $stated s)"
      within "$seconds" "$stated" 1.25 || { echo "FAIL: docs/performance.md's one-core time for $shape is not within 1.25 x of $seconds s"; failed=1; }
      low=$(awk -v a="${low:-$seconds}" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
      high=$(awk -v a="${high:-$seconds}" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')
    done
    # README: "2 × 1M lines in 0.083 to 0.253 s on one core".
    range=$(tr '\n' ' ' < README.md | grep -o '2 × 1M lines in [0-9.]* to [0-9.]* s on one core' | head -1)
    readme_low=$(echo "$range" | awk '{ print $6 }') readme_high=$(echo "$range" | awk '{ print $8 }')
    echo "time: one core, 2 x 1M lines: $low to $high s (README.md says ${readme_low:-nothing} to ${readme_high:-nothing} s)"
    if [ -z "$range" ] || ! within "$low" "$readme_low" 1.25 || ! within "$high" "$readme_high" 1.25; then
      echo "FAIL: README.md's one-core range is not within 1.25 x of $low to $high s"
      failed=1
    fi ;;
  *) echo "usage: sh tools/sizes.sh build|test|times" >&2; exit 2 ;;
esac
exit "$failed"
