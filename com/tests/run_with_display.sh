#!/bin/sh
# run_with_display.sh PREFIX SERVER PROGRAM [ARG...]
# Runs a Windows test program that needs real windows (Wine creates top-level and child windows
# only with a display) under wine64 on a display of its own: an Xvfb server on a free display
# number (xvfb-run -a), and a Wine prefix used only by such tests. The prefix is not the
# headless tests' one because a Wine session takes its display driver from its first program:
# a session started without a display has none for anyone. SERVER (a COM server's DLL) is
# registered in that prefix first. Exits with 77 (skipped) when Xvfb is missing.
set -u
prefix=$1 server=$2
shift 2
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: this test needs a display and xvfb-run/Xvfb are not installed (apt-get install xvfb)"
  exit 77
fi
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all ZUVNOLVA_MESSAGES=stderr
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
server=$(winpath "$server")
program=$(winpath "$1")
shift
# The session starts and ends with the display: the wineserver is stopped before Xvfb goes.
exec xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  wine64=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$wine64" wineboot -i >/dev/null 2>&1
  ) 9>"$WINEPREFIX.lock"
  "$wine64" regsvr32 /s "$1" </dev/null >/dev/null 2>&1 || printf "regsvr32 %s failed\n" "$1"
  shift
  "$wine64" "$@" </dev/null
  status=$?
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  exit $status
' run_with_display "$server" "$program" "$@"
