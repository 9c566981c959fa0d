#!/bin/sh
# The bash completion's candidates for a few words, the words split as bash
# splits them (at "=" too).
#   completion.sh COMPLETION-FILE EXAMPLES
set -u
completion=$1 examples=$2
failed=0
completion=$(cd "$(dirname "$completion")" && pwd)/$(basename "$completion")
# candidates EXPECTED WORD... : the candidates for the last WORD
candidates() {
  expected=$1; shift
  actual=$(cd "$examples" && bash --norc --noprofile -c '
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _pairsift
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' completion "$completion" "$@")
  if [ "$actual" = "$expected" ]; then :; else
    echo "FAIL: '$*' gives '$actual', not '$expected'"; failed=1
  fi
}
candidates "--format= " pairsift --f
candidates "--zero-terminated " pairsift --z
candidates "--eol= " pairsift --e
candidates "--in-place " pairsift -d --in
candidates "auto crlf lf " pairsift --eol =
candidates "crlf " pairsift --eol = c
candidates "lf " pairsift --eol l
candidates "tsv " pairsift --format = t
candidates "common,list1 common,list2 " pairsift --only = common,l
candidates "list1 list2 " pairsift --only = l
candidates "1 16 " pairsift -j 1
candidates "fruit.report fruit.txt " pairsift -d fr
candidates "--temporary-directory= " pairsift --te
[ "$failed" -eq 0 ] && echo "completion: all candidates as expected"
exit "$failed"
