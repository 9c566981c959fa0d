#!/bin/sh
# Huge and hostile documents through the tool (and, with Wine, through the
# plugin in the fake editor): time, peak memory, and whether every property
# of the report holds (check_report). Usage: sh bench/hostile.sh
set -eu
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" >/dev/null
tool=build/bench/cli/pairsift
check=build/bench/fuzzing/check_report
dir=build/hostile
mkdir -p "$dir"

[ -f "$dir/ten-million-lines.txt" ] || build/bench/bench/make_document utf8-5m "$dir/ten-million-lines.txt"
if [ ! -f "$dir/one-200mb-line.txt" ]; then
  { head -c 200000000 /dev/zero | tr '\000' 'q'; printf '\n\n'; head -c 200000000 /dev/zero | tr '\000' 'Q'; printf '\n'; } \
    > "$dir/one-200mb-line.txt"
fi
if [ ! -f "$dir/two-million-keys.txt" ]; then
  { seq 1 2000000 | sed 's/^/key-/'; echo; seq 1000001 3000000 | sed 's/^/KEY-/'; } > "$dir/two-million-keys.txt"
fi
[ -f "$dir/only-nul-bytes.txt" ] || head -c 100000000 /dev/zero > "$dir/only-nul-bytes.txt"
if [ ! -f "$dir/five-million-blank-lines.txt" ]; then
  awk 'BEGIN { split("\n|\r\n|\r| \n|\t\r\n|\000 \n", k, "|"); for (i = 0; i < 5000000; i++) printf "%s", k[i % 6 + 1];
               print "a"; for (i = 0; i < 1000; i++) printf "\t \r\n"; print "A" }' > "$dir/five-million-blank-lines.txt"
fi

printf '%-28s %8s %10s %8s %8s  %s\n' document MB lines seconds 'peak MB' 'report properties'
for doc in ten-million-lines one-200mb-line two-million-keys only-nul-bytes five-million-blank-lines; do
  file="$dir/$doc.txt"
  /usr/bin/time -f "%e %M" -o "$dir/time" "$tool" "$file" > "$dir/report" 2> "$dir/stderr" || { echo "$doc: FAILED"; cat "$dir/stderr"; continue; }
  verdict=$("$check" "$file" "$dir/report" | sed 's/^[^:]*: //')
  set -- $(cat "$dir/time")
  printf '%-28s %8d %10d %8.2f %8d  %s\n' "$doc" "$(du -m "$file" | cut -f1)" "$(wc -l < "$file")" "$1" $(($2 / 1024)) "$verdict"
done

if command -v wine >/dev/null 2>&1; then
  cmake --preset mingw64 >/dev/null
  cmake --build --preset mingw64 -j "$jobs" >/dev/null
  export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/pairsift-wineprefix}" WINEDEBUG=-all
  echo
  echo "Through the plugin in the fake editor (Wine):"
  for doc in ten-million-lines one-200mb-line two-million-keys only-nul-bytes five-million-blank-lines; do
    printf '%-28s ' "$doc"
    (cd build/mingw64/bin && sh ../../../cmake/run-under-wine.sh plugin_bench.exe "$root/$dir/$doc.txt" | head -1)
  done
fi
