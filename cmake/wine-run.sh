#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARG...]
# Runs a Windows program of the cross build under wine64, headless, in a private prefix that
# is created on first use.
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all ZUVNOLVA_MESSAGES=stderr
unset DISPLAY
wine64=/usr/lib/wine/wine64
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # One creator at a time when tests start in parallel.
  (
    flock 9
    [ -f "$prefix/system.reg" ] || "$wine64" wineboot -i >/dev/null 2>&1
  ) 9>"$prefix.lock"
fi
# Start the server and Wine's background services detached from our output: they outlive
# the program, and a test runner would otherwise wait for them to close its pipes.
/usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1
exec "$wine64" "$@"
