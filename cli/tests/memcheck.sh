#!/bin/sh
# valgrind memcheck over the tool on the example documents, in every mode:
# no invalid access, no leak.
set -u
tool=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
# check EXPECTED-STATUS COMMAND...: valgrind's own findings exit with 99.
check() {
  expected=$1; shift
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all --show-leak-kinds=all \
    "$@" > /dev/null 2> "$work/valgrind.log"
  status=$?
  if [ "$status" -eq "$expected" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAIL (status $status): $*"; cat "$work/valgrind.log"
  fi
}
for input in "$examples"/*.txt; do
  check 0 "$tool" "$input"
  check 0 "$tool" -d "$input"
  cp "$input" "$work/in-place.txt"
  check 0 "$tool" -i "$work/in-place.txt"
done
check 0 "$tool" --help
check 2 "$tool" "$work/missing.txt"
check 2 "$tool" --bad-option
echo "memcheck: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
