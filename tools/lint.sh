#!/bin/sh
# Static checks: clang-format (committed .clang-format), clang-tidy (.clang-tidy)
# over the native code and, with mingw's headers, the plugin; cppcheck.
# Needs the ci and mingw64-ci builds' compile_commands.json (tools/test.sh
# makes both).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
failed=0

sources=$(git ls-files '*.cpp' '*.hpp')
if clang-format --dry-run -Werror $sources; then echo "clang-format: clean"; else failed=1; fi

# Product code and the fuzz helpers; the fuzz target itself is built (with
# -Werror) only by the clang fuzz preset.
native=$(git ls-files 'engine/src/*.cpp' 'cli/src/*.cpp' 'fuzzing/*.cpp' 'tests/support/*.cpp' | grep -v -e fuzz_document.cpp -e _windows.cpp -e _other.cpp)
if echo "$native" | xargs -P "$jobs" -n 1 clang-tidy -p build/ci --quiet 2>/dev/null | grep -E 'warning:|error:'; then
  failed=1
else
  echo "clang-tidy (native): clean"
fi

# GCC's own intrinsic headers are left out: clang brings its own.
mingw_includes=$(x86_64-w64-mingw32-g++-posix -E -x c++ - -v < /dev/null 2>&1 |
  sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ ' | grep -v -E '/include$|include-fixed' |
  sed 's/^ */--extra-arg=-isystem/')
if clang-tidy -p build/mingw64-ci --quiet --extra-arg=--target=x86_64-w64-mingw32 $mingw_includes \
    --extra-arg=-isystem/usr/x86_64-w64-mingw32/include $(git ls-files 'plugin/src/*.cpp' 'cli/src/*_windows.cpp' 'cli/src/*_other.cpp') 2>/dev/null |
    grep -E 'warning:|error:'; then
  failed=1
else
  echo "clang-tidy (plugin, Windows headers): clean"
fi

# useStlAlgorithm is a matter of taste for three-line byte loops.
if cppcheck --enable=warning,style,performance,portability --std=c++20 --error-exitcode=1 --inline-suppr --quiet \
    --suppress=useStlAlgorithm -I engine/include -I cli/src -I plugin/src -I tests/support engine/src cli/src plugin/src fuzzing tests/support; then
  echo "cppcheck: clean"
else
  failed=1
fi

if [ "$failed" -eq 0 ]; then echo "lint: 4 passed, 0 failed"; else echo "lint: failed"; fi
exit "$failed"
