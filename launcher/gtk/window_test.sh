#!/usr/bin/env bash
# The GTK window of ZuvNolva as a person uses it: ZuvNolva in manual mode on the emulated
# register, on a private Xvfb display and a private D-Bus session, found and clicked through
# the accessibility bus (AT-SPI) by window_test.py.
#
#   window_test.sh ZUVNOLVA_EXECUTABLE [no-gtk]
#
# Exit 77 (the test counts as skipped) when the program was built without GTK (no-gtk), or
# Xvfb, xdotool, ImageMagick's import, dbus-run-session or python3-pyatspi is missing. With ZUV_SCREENSHOTS=DIR the main window and the about box are saved there as PNG.
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)

# Debian's own Python carries pyatspi (a pyenv or venv python3 in PATH does not).
python=/usr/bin/python3
missing=()
[ "${2:-}" = no-gtk ] && missing+=(libgtk-3-dev)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v import >/dev/null || missing+=(imagemagick)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v dbus-run-session >/dev/null || missing+=(dbus)
"$python" -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if ((${#missing[@]})); then
  echo "SKIPPED: the window test needs ${missing[*]} (scripts/setup.sh installs them)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zuvnolva-window.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor given.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# The number is written once the server listens; under a heavy load its first client has still
# been seen refused, so wait until one gets through.
if command -v xdpyinfo >/dev/null; then
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
unset WAYLAND_DISPLAY
# GTK registers with the accessibility bus of this private session.
export NO_AT_BRIDGE=0 GTK_A11Y=atspi GDK_BACKEND=x11

dbus-run-session -- "$python" "$here/window_test.py" "$exe" "$work"
