#!/bin/sh
# Installs the Debian packages that the build and the tests need, if missing.
# Usage: tools/deps.sh build|test
set -eu
packages="cmake make g++ libgtest-dev googletest g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64"
if [ "${1:-build}" = test ]; then
  packages="$packages wine wine64 python3 python3-pefile acl attr clang libclang-rt-14-dev clang-tidy clang-format cppcheck valgrind libbenchmark-dev time"
fi
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
