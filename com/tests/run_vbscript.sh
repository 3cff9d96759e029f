#!/bin/sh
# run_vbscript.sh WINE_RUN PREFIX SCRIPT WORKDIR
# Runs a VBScript test with Wine's cscript in an emptied WORKDIR (passed to the script as its
# argument, as a Windows path). The script runs after checks.vbs, the checks every test uses,
# joined into one file WORKDIR.vbs (Wine's script host has no include). Wine's cscript exits
# with 0 and prints nothing when a script stops on an error, so the script must end by printing
# a line starting with "VBSCRIPT DONE:" (Finish does) and exit with 0.
set -u
wine_run=$1 prefix=$2 script=$3 workdir=$4
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$workdir"
mkdir -p "$workdir"
joined="$workdir.vbs"
cat "$(dirname "$0")/checks.vbs" "$script" >"$joined" || exit 1
"$wine_run" "$prefix" cscript //nologo "$(winpath "$joined")" "$(winpath "$workdir")" </dev/null >"$workdir.log" 2>&1
status=$?
tr -d '\r' <"$workdir.log"
if ! tr -d '\r' <"$workdir.log" | grep -q '^VBSCRIPT DONE:'; then
  echo "the script stopped early (a syntax or run-time error Wine's cscript does not show)"
  exit 1
fi
exit "$status"
