#!/bin/sh
# The built plugin in a real Notepad++ under Wine: for each editor folder
# given (a portable Notepad++, the folder holding notepad++.exe), the DLL of
# its architecture is installed in a fresh copy of the folder, each example
# and a 2 x 100k document are opened, Alt+L pressed and the document saved,
# and the saved bytes must be what `pairsift -d` writes, with no message box.
# A read-only copy of an example must get the plugin's box instead, answered
# as a user would, and keep its bytes. The report is one undo step of its
# own: one Ctrl+Z after one run brings back the saved document; with text
# typed at the end before the run and after it, three Ctrl+Z take away, in
# this order, the typing after, the report and the typing before (the
# document is saved after each and its bytes checked, not the caret, which
# 8.9.7 moves itself); two runs in a row are two steps.
#
#   sh tools/real_editor_check.sh EDITOR_FOLDER...
#
# Needs Wine (wine32 for a 32-bit editor), Xvfb and xdotool; builds are taken
# from build/mingw64, build/mingw32 and build/dev (sh tools/build.sh), or
# from the folders PAIRSIFT_BUILD64, PAIRSIFT_BUILD32 and PAIRSIFT_NATIVE
# name. PAIRSIFT_EDITORS, a list of folders, stands in for the arguments.
set -u
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- ${PAIRSIFT_EDITORS:-}
if [ $# -eq 0 ]; then
  echo "real editor: no Notepad++ folder given (sh tools/real_editor_check.sh FOLDER...); skipped"
  exit 0
fi
for program in Xvfb xdotool; do
  command -v "$program" >/dev/null 2>&1 || { echo "real editor: $program is missing (apt-get install xvfb xdotool)"; exit 1; }
done
tool=${PAIRSIFT_NATIVE:-build/dev}/cli/pairsift
build64=${PAIRSIFT_BUILD64:-build/mingw64}
build32=${PAIRSIFT_BUILD32:-build/mingw32}
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  for prefix in "$work"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix "$server" -k 2>/dev/null
  done
  rm -rf "$work"
}
server=wineserver
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

# The documents: the examples, and two lists of 100,000 lines with CR LF.
mkdir -p "$work/docs"
cp examples/*.txt "$work/docs/"
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "item%d\r\n", i % 70000;
             printf "\r\n"; for (i = 0; i < 100000; i++) printf "ITEM%d\r\n", i + 50000 }' > "$work/docs/lists-100k.txt"

# A display of our own.
display=""
for n in $(seq 170 199); do
  [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  if kill -0 "$xvfb" 2>/dev/null; then display=":$n"; break; fi
  xvfb=""
done
[ -n "$display" ] || { echo "real editor: could not start Xvfb"; exit 1; }
# No Mono or Gecko installer at a new prefix's first start.
export DISPLAY=$display WINEDEBUG=-all LANG=C LC_ALL=C WINEDLLOVERRIDES="mscoree,mshtml="

failed=0 passed=0
for editor in "$@"; do
  exe="$editor/notepad++.exe"
  if [ ! -f "$exe" ]; then echo "FAIL: no notepad++.exe in $editor"; failed=$((failed + 1)); continue; fi
  # The PE machine field: 8664 for x64, 014c for x86.
  pe=$(od -An -tu4 -j 60 -N4 "$exe" | tr -d ' ')
  case $(od -An -tx1 -j $((pe + 4)) -N2 "$exe" | tr -d ' \n') in
    6486) arch=x64 dll=$build64/bin/NppPairsift.dll loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64
          export WINEARCH=win64 ;;
    4c01) arch=x86 dll=$build32/bin/NppPairsift.dll loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver
          export WINEARCH=win32 ;;
    *) echo "FAIL: $exe is not a Windows program"; failed=$((failed + 1)); continue ;;
  esac
  [ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
  [ -x "$server" ] || server=wineserver
  [ -f "$dll" ] || { echo "FAIL: no $dll (sh tools/build.sh)"; failed=$((failed + 1)); continue; }
  export WINEPREFIX="$work/prefix-$arch"
  [ -d "$WINEPREFIX" ] || "$loader" wineboot --init >/dev/null 2>&1
  for doc in "$work"/docs/*.txt read-only undo typed-around twice-undo; do
    expect=report before="" case="" again=no
    case $doc in
      read-only) expect=box ;;
      undo) expect=undo ;;
      typed-around) expect=steps before="ctrl+End x" ;;
      twice-undo) expect=steps again=yes ;;
    esac
    [ "$expect" = report ] || { case="$doc "; doc="$work/docs/fruit.txt"; }
    name=$(basename "$doc")
    run="$work/run-$arch"
    rm -rf "$run"
    cp -R "$editor" "$run"
    mkdir -p "$run/plugins/NppPairsift"
    cp "$dll" "$run/plugins/NppPairsift/NppPairsift.dll"
    cp "$doc" "$run/$name"
    [ "$expect" = box ] && chmod 444 "$run/$name"
    # A start that shows no window within the time is tried again, twice:
    # under load Wine sometimes loses one, which says nothing of the
    # plugin. Each start waits for the last run's server to be gone, so
    # that it never meets one on its way out.
    window=""
    for attempt in 1 2 3; do
      timeout 30 "$server" -w 2>/dev/null
      (cd "$run" && exec "$loader" ./notepad++.exe -multiInst -nosession "$name") >/dev/null 2>&1 &
      started=$!
      window=$(timeout 90 xdotool search --sync --onlyvisible --class 'notepad\+\+' 2>/dev/null | head -n1)
      [ -n "$window" ] && break
      echo "real editor: $arch $name: no window at start $attempt" >&2
      "$server" -k 2>/dev/null
      wait "$started" 2>/dev/null
    done
    if [ -z "$window" ]; then
      echo "FAIL: $arch $name: the editor did not open a window"; failed=$((failed + 1))
      continue
    fi
    sleep 2  # plugins load after the window shows
    xdotool windowfocus --sync "$window" 2>/dev/null
    [ -n "$before" ] && xdotool key --clearmodifiers $before
    xdotool key --clearmodifiers alt+l
    # Until the title marks the document changed (the command is done) or
    # the plugin's box shows; the box is answered with Return. Only then
    # Escape, which Alt+L leaves the menu bar waiting for, and the save.
    box=no waited=0
    while [ "$waited" -lt 240 ]; do
      if xdotool search --onlyvisible --name '^Pairsift$' >/dev/null 2>&1; then
        box=yes
        xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Pairsift$' | head -n1)" 2>/dev/null
        xdotool key Return
        break
      fi
      case $(xdotool getwindowname "$window" 2>/dev/null) in \**) break ;; esac
      sleep 0.5; waited=$((waited + 1))
    done
    xdotool windowfocus --sync "$window" 2>/dev/null
    undone=no steps=""
    if [ "$expect" = steps ]; then
      # The states expected after each Ctrl+Z, newest first, then the keys.
      source="$work/source" && cp "$doc" "$source"
      [ -n "$before" ] && printf x >> "$source"
      "$tool" -d "$source" > "$work/after-run"
      if [ "$again" = yes ]; then
        xdotool key --clearmodifiers Escape alt+l
        sleep 3
        states="$work/after-run $source"
      else
        xdotool key --clearmodifiers Escape ctrl+End y
        states="$work/after-run $source $doc"
      fi
      sleep 1
      steps=ok
      for state in $states; do  # no spaces in these paths
        xdotool key --clearmodifiers Escape ctrl+z
        sleep 1
        xdotool key --clearmodifiers ctrl+s
        sleep 2
        cmp -s "$state" "$run/$name" || steps="not $(basename "$state") after a Ctrl+Z"
        [ "$steps" = ok ] || break
      done
    elif [ "$expect" = undo ]; then
      changed=no
      case $(xdotool getwindowname "$window" 2>/dev/null) in \**) changed=yes ;; esac
      if [ "$again" = yes ]; then
        xdotool key --clearmodifiers Escape alt+l
        sleep 3
      fi
      xdotool key --clearmodifiers Escape ctrl+z
      sleep 1
      # Back at the saved state, the title loses its mark.
      case $(xdotool getwindowname "$window" 2>/dev/null) in \**) ;; *) [ "$changed" = yes ] && undone=yes ;; esac
    fi
    xdotool key --clearmodifiers Escape ctrl+s
    if [ "$expect" = report ]; then
      waited=0
      while cmp -s "$doc" "$run/$name" && [ "$waited" -lt 120 ]; do sleep 1; waited=$((waited + 1)); done
    fi
    sleep 1
    "$server" -k 2>/dev/null
    wait "$started" 2>/dev/null
    if [ "$expect" = box ]; then
      if [ "$box" = yes ] && cmp -s "$doc" "$run/$name"; then
        passed=$((passed + 1))
      else
        echo "FAIL: $arch read-only $name: box $box, the document must be unchanged"; failed=$((failed + 1))
      fi
    elif [ "$expect" = undo ]; then
      if [ "$box" = no ] && [ "$undone" = yes ] && cmp -s "$doc" "$run/$name"; then
        passed=$((passed + 1))
      else
        echo "FAIL: $arch $case$name: one Ctrl+Z must bring back the saved document (box $box, undone $undone)"
        failed=$((failed + 1))
      fi
    elif [ "$expect" = steps ]; then
      if [ "$box" = no ] && [ "$steps" = ok ]; then
        passed=$((passed + 1))
      else
        echo "FAIL: $arch $case$name: each Ctrl+Z must take away one step (box $box, $steps)"
        failed=$((failed + 1))
      fi
    elif [ "$box" = no ] && "$tool" -d "$doc" | cmp -s - "$run/$name"; then
      passed=$((passed + 1))
    else
      echo "FAIL: $arch $name: box $box, or the saved document is not what pairsift -d writes"; failed=$((failed + 1))
    fi
  done
  echo "real editor $arch ($editor): done"
done
echo "real editor: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
