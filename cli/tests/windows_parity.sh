#!/bin/sh
# pairsift.exe under Wine against the native tool, byte for byte, in every
# mode and through standard input (which must be binary on Windows).
set -u
# Usage: windows_parity.sh EXE NATIVE EXAMPLES RUNNER [RUNNER-FLAG]
# Wine takes the command line's and the file system's names in the locale's
# encoding: UTF-8 here, whatever the caller's.
export LC_ALL=C.UTF-8
exe=$1 native=$2 examples=$3 runner=$4 runner_flag=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

cp "$examples"/*.txt "$work"/
printf 'a\rA\r\rb\r' > "$work/cr-only.txt"
printf 'no final\r\n\r\nline end' > "$work/no-final.txt"
# Not "nul.txt": NUL is a reserved device name on Windows.
printf 'n\000l\r\n\000\000\n\nN\000L\n' > "$work/zero-bytes.txt"
printf '\303\211mile\n\377\376\200\n\n\303\251mile\n\377\n' > "$work/high.txt"
: > "$work/empty.txt"

same() { # what, expected file, actual file[, how the run went]
  if cmp -s "$2" "$3"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1${4:+ ($4)}"; fi
}

# The tool on Windows, its input from a file (or /dev/null) and its output
# in windows.out and windows.err. Wine on a loaded machine now and then
# starts no program: nothing comes out and nothing is said. The tool always
# writes a report or a "pairsift: " message, so such a run is tried again,
# once, and the retry is said.
windows_tool() { # standard input, tool arguments
  from=$1
  shift
  for attempt in 1 2; do
    "$runner" $runner_flag "$exe" "$@" < "$from" > "$work/windows.out" 2> "$work/windows.err"
    status=$?
    ran="status $status, $(wc -c < "$work/windows.out") bytes out, said: $(head -c 300 "$work/windows.err")"
    { [ -s "$work/windows.out" ] || grep -q '^pairsift: ' "$work/windows.err"; } && return
    [ "$attempt" -eq 1 ] && echo "note: no output and no message from pairsift.exe $* (status $status), tried again"
  done
}

for input in "$work"/*.txt; do
  name=$(basename "$input")
  for mode in "" -d; do
    "$native" $mode "$input" > "$work/native.out"
    windows_tool /dev/null $mode "$input"
    same "$name $mode" "$work/native.out" "$work/windows.out" "$ran"
  done
  windows_tool "$input"
  "$native" "$input" > "$work/native.out"
  same "$name through standard input" "$work/native.out" "$work/windows.out" "$ran"
done

cp "$work/zero-bytes.txt" "$work/in-place.dat"
"$runner" $runner_flag "$exe" -i "$work/in-place.dat" > /dev/null 2>&1
"$native" -d "$work/zero-bytes.txt" > "$work/native.out"
same "in place" "$work/native.out" "$work/in-place.dat"

# Out of core with more partition files open at once than the C runtime's
# default 512 streams, and through standard input (spooled), with -d.
awk 'BEGIN { for (i = 0; i < 60000; i++) print "Item" i % 45000; print ""
             for (i = 0; i < 60000; i++) print "item" (i * 7) % 50000 }' > "$work/large.lst"
"$native" "$work/large.lst" > "$work/native.out"
windows_tool /dev/null -S 16K "$work/large.lst"
same "out of core" "$work/native.out" "$work/windows.out" "$ran"
"$native" -d "$work/large.lst" > "$work/native.out"
windows_tool "$work/large.lst" -d -S 16K
same "out of core through standard input, -d" "$work/native.out" "$work/windows.out" "$ran"

windows_tool /dev/null --version
"$native" --version > "$work/native.out"
same "--version" "$work/native.out" "$work/windows.out" "$ran"

windows_tool /dev/null --no-such-option
if [ "$status" -eq 2 ] && [ ! -s "$work/windows.out" ] && grep -q '^pairsift: ' "$work/windows.err"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAIL: bad use gives status $status"
fi

# A folder given as input says so, as on POSIX systems (not "Permission
# denied", which is what opening one gives on Windows).
mkdir "$work/folder"
(cd "$work" && "$native" folder 2>&1 | tr -d '\r' > native.out)
(cd "$work" && "$runner" $runner_flag "$exe" folder 2>&1 | tr -d '\r' > windows.out)
same "a folder as input" "$work/native.out" "$work/windows.out"

# Names outside any ANSI code page (Greek, Japanese, an emoji past the BMP)
# for every argument that takes a path, the temporary folder's own too; a
# missing one is named intact; a path of 300 characters, in and out.
unicode="$work/Ελλάδα 日本 😀"
mkdir "$unicode" "$unicode/τμπ"
cp "$work/fruit.txt" "$unicode/φρούτα 果物 🍎.txt"
cp "$work/cr-only.txt" "$unicode/二.txt"
"$native" "$work/fruit.txt" > "$work/native.out"
windows_tool /dev/null "$unicode/φρούτα 果物 🍎.txt"
same "a Unicode name" "$work/native.out" "$work/windows.out" "$ran"
"$native" "$work/fruit.txt" "$work/cr-only.txt" > "$work/native.out"
windows_tool /dev/null "$unicode/φρούτα 果物 🍎.txt" "$unicode/二.txt"
same "two Unicode names" "$work/native.out" "$work/windows.out" "$ran"
"$native" -d "$work/large.lst" > "$work/native.out"
windows_tool /dev/null -d -S 16K -T "$unicode/τμπ" "$work/large.lst"
same "a Unicode -T" "$work/native.out" "$work/windows.out" "$ran"
# Wine keeps its own %TMP%: cmd sets it for the run. A folder that is not
# there is named, not passed over for another.
windows() { "$runner" $runner_flag winepath -w "$1" 2>/dev/null | tr -d '\r'; }
with_tmp() { # folder, tool arguments
  "$runner" $runner_flag cmd /c "set TMP=$(windows "$1")&& set TEMP=$(windows "$1")&& $(windows "$exe") $2"
}
with_tmp "$unicode/τμπ" "-d -S 16K $(windows "$work/large.lst")" > "$work/windows.out" 2>/dev/null
same "a Unicode temporary folder" "$work/native.out" "$work/windows.out"
[ -z "$(ls -A "$unicode/τμπ")" ] || { failed=$((failed + 1)); echo "FAIL: the Unicode temporary folder kept files"; }
with_tmp "$unicode/λείπει" "-S 16K $(windows "$work/large.lst")" > /dev/null 2> "$work/windows.err"
grep -q -F "cannot create a temporary folder in" "$work/windows.err" && grep -q -F "λείπει" "$work/windows.err" &&
  passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL: a missing %TMP%: $(cat "$work/windows.err")"; }
"$native" -d "$work/fruit.txt" > "$work/native.out"
"$runner" $runner_flag "$exe" -i "$unicode/φρούτα 果物 🍎.txt" > /dev/null 2>&1
same "-i on a Unicode name" "$work/native.out" "$unicode/φρούτα 果物 🍎.txt"
"$runner" $runner_flag "$exe" "$unicode/λείπει 無い 🚫.txt" 2> "$work/windows.err" > /dev/null
grep -q -F "λείπει 無い 🚫.txt" "$work/windows.err" && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL: a missing Unicode name is not named intact: $(cat "$work/windows.err")"; }
deep="$work"
while [ ${#deep} -lt 300 ]; do deep="$deep/a-folder-of-forty-characters-in-its-name"; done
mkdir -p "$deep"
cp "$work/fruit.txt" "$deep/list.txt"
"$native" -d "$work/fruit.txt" > "$work/native.out"
windows_tool /dev/null -d "$deep/list.txt"
same "a path of ${#deep} characters" "$work/native.out" "$work/windows.out" "$ran"
"$runner" $runner_flag "$exe" -i -S 1b -T "$deep" "$deep/list.txt" > /dev/null 2>&1
same "-i and -T at a path of ${#deep} characters" "$work/native.out" "$deep/list.txt"
[ "$(ls -A "$deep")" = list.txt ] || { failed=$((failed + 1)); echo "FAIL: left at the long path: $(ls -A "$deep")"; }

# Ctrl+C and Ctrl+Break during a run out of core, and during -i: the run
# ends as Ctrl+C ends a console program, leaves no temporary file or folder,
# and -i's file keeps its bytes. Wine delivers console events only to a
# console on a terminal, hence script(1).
interrupt=$(dirname "$exe")/console_interrupt.exe
if [ -f "$interrupt" ] && command -v script > /dev/null 2>&1; then
  windows_exe=$("$runner" $runner_flag winepath -w "$exe" 2>/dev/null | tr -d '\r')
  awk 'BEGIN { for (i = 0; i < 600000; i++) print "Item" i % 450000; print ""
               for (i = 0; i < 600000; i++) print "item" (i * 7) % 500000 }' > "$work/interrupted.lst"
  # what, event flag, watched folder, tool arguments, -i's file or nothing;
  # the watched folder must be empty after, but for -i's file.
  interrupted() {
    script -qec "$runner $runner_flag '$interrupt' $2 '$3' '$windows_exe $4' > '$work/status' 2> /dev/null" /dev/null \
      > /dev/null 2>&1
    left=$(ls -A "$3" | grep -v -x -F "$(basename "${5:-/none}")")
    if [ "$(tr -d '\r\n' < "$work/status")" = c000013a ] && [ -z "$left" ] &&
       { [ -z "${5:-}" ] || cmp -s "$5" "$work/interrupted.lst"; }; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1)); echo "FAIL: $1: status $(cat "$work/status"), left: $left"
    fi
  }
  for case in ctrl-c in-place in-place-beside; do mkdir "$work/$case"; done
  interrupted "Ctrl+C out of core" "" "$work/ctrl-c" "-S 1M -T $work/ctrl-c $work/interrupted.lst"
  # Wine sends no Ctrl+Break and no close: the handler is called for them.
  for event in break close; do
    mkdir "$work/event-$event"
    "$runner" $runner_flag "$(dirname "$exe")/console_event.exe" "$event" "$work/event-$event" > /dev/null 2>&1
    status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ] && [ -z "$(ls -A "$work/event-$event")" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1)); echo "FAIL: the $event event: status $status, left: $(ls -A "$work/event-$event")"
    fi
  done
  # -i out of core: its temporary folder; -i in memory: the new file beside.
  cp "$work/interrupted.lst" "$work/in-place.lst"
  interrupted "Ctrl+C during -i out of core" "" "$work/in-place" "-i -S 1M -T $work/in-place $work/in-place.lst"
  cmp -s "$work/in-place.lst" "$work/interrupted.lst" || { failed=$((failed + 1)); echo "FAIL: -i's file changed"; }
  cp "$work/interrupted.lst" "$work/in-place-beside/list.txt"
  interrupted "Ctrl+C while -i writes" "" "$work/in-place-beside" "-i $work/in-place-beside/list.txt" \
    "$work/in-place-beside/list.txt"
fi

# The Windows help speaks of what Windows has: no POSIX-only word.
"$runner" $runner_flag "$exe" --help > "$work/help.txt" 2>/dev/null
posix=$(grep -o -i -E 'cgroup|extended attributes|\$TMPDIR|/tmp' "$work/help.txt" | sort -u | tr '\n' ' ')
if [ -s "$work/help.txt" ] && [ -z "$posix" ]; then passed=$((passed + 1)); else
  failed=$((failed + 1)); echo "FAIL: the Windows help says: $posix"
fi

echo "pairsift.exe parity: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
