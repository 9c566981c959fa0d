#!/bin/sh
# Installs the Debian packages that the build and the tests need, if missing.
# Usage: tools/deps.sh build|test
set -eu
# python3-pefile: the release check of the plugin list entry reads the DLL.
# dpkg-dev: dpkg-shlibdeps, for the Debian package's dependencies.
packages="cmake make g++ groff-base libgtest-dev googletest g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686 python3 python3-pefile dpkg-dev git"
if [ "${1:-build}" = test ]; then
  packages="$packages wine wine64 wine32:i386 lintian acl attr man-db clang libclang-rt-14-dev clang-tidy clang-format cppcheck valgrind libbenchmark-dev time"
fi
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
# wine32 is Debian's i386 package, for the 32-bit plugin's tests.
case "$missing" in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
