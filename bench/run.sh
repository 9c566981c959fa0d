#!/bin/sh
# Prints the performance table: pairsift, whole process, against a shell
# pipeline and a Python script run on the same documents in the same run;
# then the engine's Google Benchmark figures and the plugin's command under
# Wine. Usage: sh bench/run.sh [--quick | --floors]   (RUNS=5 runs per
# figure, median; --floors prints only the tables against the reference
# programs floor_sort and floor_radix)
set -eu
cd "$(dirname "$0")/.."
quick=false
floors_only=false
[ "${1:-}" = --quick ] && quick=true
[ "${1:-}" = --floors ] && floors_only=true
runs=${RUNS:-5}
$quick && runs=1
sh tools/deps.sh test >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" >/dev/null
tool=build/bench/cli/pairsift
docs=build/bench-docs
mkdir -p "$docs"
shapes="short-100k short-1m crlf-1m long-20k utf8-5m"
$quick && shapes="short-100k"
for shape in $shapes; do
  [ -f "$docs/$shape.txt" ] || build/bench/bench/make_document "$shape" "$docs/$shape.txt"
done

# median seconds and median peak RSS (MB) of $runs runs of a command
measure() {
  n=$1; shift
  i=0
  : > "$docs/times"
  while [ "$i" -lt "$n" ]; do
    /usr/bin/time -f "%e %M" -o "$docs/time1" "$@" > /dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
    cat "$docs/time1" >> "$docs/times"
    i=$((i + 1))
  done
  seconds=$(cut -d' ' -f1 "$docs/times" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  megabytes=$(cut -d' ' -f2 "$docs/times" | sort -n | awk '{ a[NR] = $1 } END { printf "%.0f", a[int((NR + 1) / 2)] / 1024 }')
  echo "$seconds $megabytes"
}

echo "$(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); median of $runs runs"
echo
$floors_only && shapes=""
$floors_only || printf '%-10s %9s %6s | %8s %6s | %8s %6s | %8s %6s | %7s %7s | %8s %8s\n' \
  shape lines MB pairsift MB pipeline MB python MB 'x pipe' 'x py' 's/Mline' 'MB/Mline'
for shape in $shapes; do
  file="$docs/$shape.txt"
  lines=$(wc -l < "$file")
  size=$(du -m "$file" | cut -f1)
  base_runs=$runs
  [ "$shape" = utf8-5m ] && base_runs=1
  set -- $(measure "$runs" "$tool" "$file"); t=$1 m=$2
  set -- $(measure "$base_runs" sh bench/baseline/pipeline.sh "$file"); tp=$1 mp=$2
  set -- $(measure "$base_runs" python3 bench/baseline/counter.py "$file"); ty=$1 my=$2
  awk -v s="$shape" -v l="$lines" -v z="$size" -v t="$t" -v m="$m" -v tp="$tp" -v mp="$mp" -v ty="$ty" -v my="$my" 'BEGIN {
    printf "%-10s %9d %6d | %8.2f %6d | %8.2f %6d | %8.2f %6d | %7.1f %7.1f | %8.3f %8.1f\n",
      s, l, z, t, m, tp, mp, ty, my, tp / (t > 0 ? t : 0.01), ty / (t > 0 ? t : 0.01), t / (l / 1e6), m / (l / 1e6) }'
done
$floors_only || echo "(MB: peak resident memory of the largest process; the pipeline's stages run as separate processes)"

# Side by side with floor_sort and floor_radix, optional special-purpose
# reference programs that write the same report, found in the folder
# PAIRSIFT_FLOORS names: A and B in turn, the ratio taken pair by pair.
# OLD=PATH adds the same table against another build of the tool (-j1).
floors=${PAIRSIFT_FLOORS:-}
if [ -z "$floors" ] || [ ! -f "$floors/build_floors.sh" ]; then
  $quick || { echo; echo "Against the reference programs: skipped (PAIRSIFT_FLOORS names no folder with build_floors.sh)"; }
elif ! $quick; then
  bin="$PWD/build/floors"
  bash "$floors/build_floors.sh" "$bin" >/dev/null
  key_shapes="short-1m crlf-1m integer-1m numbered-1m numbered-10m item-1m email-1m path-1m prefix64-1m"
  for shape in $key_shapes; do
    file="$docs/$shape.txt"
    case $shape in
      numbered-10m) [ -f "$file" ] || build/bench/bench/make_document numbered-10000000 "$file" ;;
      *) [ -f "$file" ] || build/bench/bench/make_document "$shape" "$file" ;;
    esac
    for floor in floor_sort floor_radix; do
      [ "$("$tool" "$file" | sha256sum)" = "$("$bin/$floor" "$file" | sha256sum)" ] || echo "REPORTS DIFFER on $shape ($floor)" >&2
    done
  done
  for floor in floor_sort floor_radix ${OLD:+old}; do
    reference="$bin/$floor"
    [ "$floor" = old ] && reference="$OLD -j1"
    echo
    echo "Against $reference, one core each (taskset -c 1), $runs pairs, medians:"
    printf '%-12s %9s %9s %8s %8s %8s %8s\n' shape pairsift "$floor" 'ratio' 'MB' "MB $floor" 'MB ratio'
    for shape in $key_shapes; do
      sh bench/pairs.sh "$shape" 1 "$runs" "$tool -j1 $docs/$shape.txt" "$reference $docs/$shape.txt"
    done
  done
  [ -f "$docs/short-10m.txt" ] || build/bench/bench/make_document short-10m "$docs/short-10m.txt"
  last=$(($(nproc) - 1))
  echo
  echo "Against floor_radix, pairsift on every core (default -j, $(nproc) cores), floor_radix as it is, $runs pairs:"
  for shape in short-1m short-10m numbered-10m; do
    sh bench/pairs.sh "$shape" "0-$last" "$runs" "$tool $docs/$shape.txt" "$bin/floor_radix $docs/$shape.txt"
  done
fi

$floors_only && exit 0

# The tool over worker threads: wall time for 1, 2, 4, 8 and all cores.
if ! $quick; then
  [ -f "$docs/short-10m.txt" ] || build/bench/bench/make_document short-10m "$docs/short-10m.txt"
  cores=$(nproc)
  echo
  echo "Worker threads ($cores cores here), median of $runs runs, and the speed-up over -j1:"
  printf '%-12s' shape
  for j in 1 2 4 8 "$cores"; do printf ' %12s' "-j$j"; done
  printf ' %9s\n' 'MB -j1/all'
  for shape in short-1m short-10m; do
    file="$docs/$shape.txt"
    printf '%-12s' "$shape"
    base=""
    for j in 1 2 4 8 "$cores"; do
      set -- $(measure "$runs" "$tool" -j"$j" "$file"); t=$1 m=$2
      [ -z "$base" ] && base=$t && base_m=$m
      awk -v t="$t" -v b="$base" 'BEGIN { printf " %6.2fs %4.1fx", t, b / (t > 0 ? t : 0.01) }'
      last_m=$m
    done
    printf ' %4d/%-4d\n' "$base_m" "$last_m"
  done
fi

# The other output forms against the report, on 16 workers.
forms_doc="$docs/short-1m.txt"
$quick && forms_doc="$docs/short-100k.txt"
[ -f "$forms_doc" ] || build/bench/bench/make_document short-1m "$forms_doc"
echo
echo "Output forms, -j16, $(basename "$forms_doc" .txt), median of $runs runs, and the time against the report's:"
set -- $(measure "$runs" "$tool" -j16 "$forms_doc"); report_t=$1
printf '%-22s %7.3fs\n' report "$report_t"
for form in --format=tsv --format=entries --only=list1; do
  set -- $(measure "$runs" "$tool" -j16 "$form" "$forms_doc")
  awk -v f="$form" -v t="$1" -v r="$report_t" 'BEGIN { printf "%-22s %7.3fs %5.2fx\n", f, t, t / (r > 0 ? r : 0.001) }'
done

echo
echo "Engine stages (Google Benchmark):"
if $quick; then
  build/bench/bench/engine_bench --benchmark_filter='/100000$|layout' --benchmark_min_time=0.01 2>/dev/null | grep -E '^[a-zA-Z]'
else
  build/bench/bench/engine_bench 2>/dev/null | grep -E '^[a-zA-Z]'
fi

echo
if command -v wine >/dev/null 2>&1 && ! $quick; then
  cmake --preset mingw64 >/dev/null
  cmake --build --preset mingw64 -j "$jobs" >/dev/null
  export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/pairsift-wineprefix}" WINEDEBUG=-all
  root=$PWD
  for shape in short-100k short-1m; do
    echo "plugin, $shape:"
    (cd build/mingw64/bin && sh ../../../cmake/run-under-wine.sh plugin_bench.exe "$root/$docs/$shape.txt")
  done
  doc="$PWD/$docs/short-1m.txt"
  set -- $(measure "$runs" sh cmake/run-under-wine.sh build/mingw64/bin/pairsift.exe "$doc")
  echo "pairsift.exe under Wine on the same document: $1 s (whole process, Wine start included)"
fi
