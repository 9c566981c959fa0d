#!/bin/sh
# Builds the libFuzzer target (clang, ASan, UBSan) and fuzzes for SECONDS
# (default 60) from the committed seed corpus; new inputs go to build/fuzz-corpus,
# a failing input to build/fuzz-findings.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
mkdir -p build/fuzz-corpus build/fuzz-findings
status=0
build/fuzz/fuzzing/fuzz_document -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix=build/fuzz-findings/ build/fuzz-corpus fuzzing/corpus > build/fuzz.log 2>&1 || status=$?
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|property violated|Test unit written' build/fuzz.log || true
if [ "$status" -ne 0 ]; then
  tail -40 build/fuzz.log
  echo "fuzzing: 0 passed, 1 failed"
  exit "$status"
fi
echo "fuzzing: 1 passed, 0 failed"
