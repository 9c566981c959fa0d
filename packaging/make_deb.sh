#!/bin/sh
# The tool as a Debian package, from a native build: /usr/bin/pairsift
# (stripped), the manual page, bash and zsh completion, the copyright and
# the changelog, with its dependencies as dpkg-shlibdeps finds them. The
# same bytes from every build of one commit: every time stamp is the
# release's day (SOURCE_DATE_EPOCH when it is set), every owner root.
#
#   make_deb.sh BUILD_DIR SOURCE_DIR VERSION DAY MAINTAINER HOMEPAGE OUTPUT.deb
#
# Needs dpkg-dev (dpkg-shlibdeps) and binutils (strip).
set -eu
build=$1 source=$2 version=$3 day=$4 maintainer=$5 homepage=$6 output=$7
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$day" +%s)}
export SOURCE_DATE_EPOCH=$epoch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/pairsift"
gzip -9n "$root/usr/share/man/man1/pairsift.1"
doc=$root/usr/share/doc/pairsift
mkdir -p "$doc"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: NppPairsift"
  echo "Source: $homepage"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE" | head -n1)"
  echo "License: Expat"
  sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /'
} > "$doc/copyright"
{
  echo "pairsift ($version-1) unstable; urgency=medium"
  echo
  echo "  * Release $version: what changed is in CHANGELOG.md, on the home page."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n > "$doc/changelog.Debian.gz"

# dpkg-shlibdeps reads a source package's control file.
mkdir -p "$work/source/debian"
printf 'Source: pairsift\n\nPackage: pairsift\nArchitecture: any\n' > "$work/source/debian/control"
depends=$(cd "$work/source" && dpkg-shlibdeps -O -e"$root/usr/bin/pairsift" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
cat > "$root/DEBIAN/control" <<EOF
Package: pairsift
Version: $version-1
Architecture: $(dpkg --print-architecture)
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$root/usr" | cut -f1)
Depends: $depends
Section: utils
Priority: optional
Homepage: $homepage
Description: compare two lists of lines, ignoring case, with counts
 pairsift compares two lists of lines, ignoring the case of A to Z and
 counting repeated entries, and writes a sorted report: the entries in
 both lists, those only in the first and those only in the second. The
 lists are two blocks of one file, cut by a blank line, or two files.
 It is the command-line twin of the Notepad++ plugin NppPairsift, in
 memory or, for lists larger than memory, through temporary files.
EOF
find "$root" -exec touch -h -d "@$epoch" {} +
dpkg-deb --root-owner-group -Zxz --build "$root" "$output" >/dev/null
