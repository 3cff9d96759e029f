#!/bin/sh
# sqlite_amalgamation.sh DSC OUTDIR
# Unpacks Debian's SQLite source package DSC (its patches applied) in OUTDIR/source and makes
# the amalgamation there with SQLite's own tools, built and run on this machine (cc, tclsh):
# OUTDIR/sqlite3.c and OUTDIR/sqlite3.h, which the cross build compiles.
set -eu
dsc=$1 out=$2
rm -rf "$out/source" "$out/make"
mkdir -p "$out/make"
dpkg-source --no-check -x "$dsc" "$out/source" >"$out/make/unpack.log" 2>&1 || { cat "$out/make/unpack.log"; exit 1; }
cd "$out/make"
# The host's compiler: the cross build's variables are not for these tools.
if ! env -u CC -u CFLAGS -u CPPFLAGS -u LDFLAGS "$out/source/configure" --disable-tcl --disable-readline \
    >configure.log 2>&1; then
  cat configure.log
  exit 1
fi
if ! env -u MAKEFLAGS -u MFLAGS make sqlite3.c >make.log 2>&1; then
  cat make.log
  exit 1
fi
cp sqlite3.h "$out/sqlite3.h"
cp sqlite3.c "$out/sqlite3.c"
cd "$out"
rm -rf "$out/source" "$out/make"
