#!/bin/sh
# run_vbscript.sh WINE_RUN PREFIX SCRIPT WORKDIR
# Runs a VBScript test with Wine's cscript in an emptied WORKDIR. Wine's cscript exits with 0
# and prints nothing when a script stops on an error, so the script must end by printing a
# line starting with "VBSCRIPT DONE:" and exit with 0.
set -u
wine_run=$1 prefix=$2 script=$3 workdir=$4
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$workdir"
mkdir -p "$workdir"
"$wine_run" "$prefix" cscript //nologo "$(winpath "$script")" "$(winpath "$workdir")" </dev/null >"$workdir.log" 2>&1
status=$?
tr -d '\r' <"$workdir.log"
if ! tr -d '\r' <"$workdir.log" | grep -q '^VBSCRIPT DONE:'; then
  echo "the script stopped early (a syntax or run-time error Wine's cscript does not show)"
  exit 1
fi
exit "$status"
