#!/bin/sh
# The Windows tool's zip, unpacked as a user would, runs under Wine and
# gives the example's report.
#   check_tool_zip.sh ZIP EXAMPLES RUNNER [RUNNER-FLAG]
set -eu
zip=$1 examples=$2 runner=$3 runner_flag=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 -m zipfile -e "$zip" "$work/unpacked"
for name in pairsift.exe pairsift.txt pairsift.1 LICENSE LICENSE.winpthreads.txt; do
  [ -f "$work/unpacked/$name" ] || { echo "FAIL: $(basename "$zip") holds no $name"; exit 1; }
done
# A console on an OEM code page shows only ASCII as it is.
if LC_ALL=C grep -q '[^ -~[:cntrl:]]' "$work/unpacked/pairsift.txt"; then
  echo "FAIL: the pairsift.txt of $(basename "$zip") holds bytes that are not ASCII"
  exit 1
fi
"$runner" $runner_flag "$work/unpacked/pairsift.exe" "$examples/fruit.txt" > "$work/report" 2>/dev/null
if cmp -s "$work/report" "$examples/fruit.report"; then
  echo "$(basename "$zip"): its pairsift.exe gives the example's report"
else
  echo "FAIL: the pairsift.exe of $(basename "$zip") does not give the example's report"
  exit 1
fi
