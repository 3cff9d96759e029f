#!/bin/sh
# window_test.sh PREFIX TEST_EXE WORK [SHOTS]
# Runs window_driver_test.exe, which starts ZuvNolva.exe and drives its window, on a Wine
# virtual desktop inside a private Xvfb display, in the Wine prefix PREFIX where Zuv_WM_DLL and
# Corvix are registered. WORK is a scratch folder. With SHOTS, screenshots of the main window
# (zuvnolva-windows.png) and of the about box (about-windows.png) are written there.
# Exit status: the test's; 77 (skipped) when Xvfb is missing.
set -u
if [ "${1:-}" != "--inside" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb is not installed (apt-get install xvfb): the window test needs a display"
    exit 77
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --inside "$@"
fi
shift
prefix=$1 test_exe=$2 work=$3 shots=${4:-}
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
wine64=/usr/lib/wine/wine64
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

mkdir -p "$work"
status="$work/status"
rm -f "$status"
export ZUV_WINDOW_TEST_WORK="$(winpath "$work")" ZUV_WINDOW_TEST_STATUS="$(winpath "$status")"

# The X window of a Wine window, by its title.
xwindow() {
  xwininfo -root -tree | awk -v t="\"$1\":" 'index($0, t) { print $1; exit }'
}
# Waits for the test to say NAME is on screen, then photographs window TITLE.
shoot() {  # NAME TITLE FILE
  i=0
  while [ ! -f "$shots/$1.ready" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
  [ -f "$shots/$1.ready" ] || return
  sleep 1  # let the window finish painting
  id=$(xwindow "$2")
  if [ -n "$id" ]; then import -window "$id" "$shots/$3"; else import -window root "$shots/$3"; fi
  touch "$shots/$1.done"
}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  rm -f "$shots"/*.ready "$shots"/*.done
  export ZUV_WINDOW_TEST_SHOTS="$(winpath "$shots")"
  (shoot main "Zuv  Nolva" zuvnolva-windows.png; shoot about 'Informazioni su "ZuvNolva"' about-windows.png) &
fi

# The desktop lives while the test runs; its explorer ends after the test's last window.
"$wine64" explorer "/desktop=ZuvNolvaTest$$,800x500" "$(winpath "$test_exe")" --gtest_color=no </dev/null
wait
if [ ! -f "$status" ]; then
  echo "FAIL: window_driver_test ended without writing its status"
  exit 1
fi
exit "$(tr -d '\r\n ' <"$status")"
