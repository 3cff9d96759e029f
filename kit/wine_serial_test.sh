#!/bin/sh
# wine_serial_test.sh TEST.exe PREFIX
# Runs the serial-pair test of the Windows build under wine64 over a real serial line: socat
# joins two pseudo-terminals, Wine's registry maps them to COM5 and COM6, and the test opens
# both as serial ports (the register on COM6, the link on COM5). Uses its own Wine prefix,
# because the port mapping needs the Wine server restarted.
set -eu
test_exe=$1
prefix=$2
work=$(mktemp -d)
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
unset DISPLAY
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
socat_pid=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

command -v socat >/dev/null || { echo "socat is missing: apt-get install socat"; exit 1; }
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine64" wineboot -i >/dev/null 2>&1
fi
socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" </dev/null >/dev/null 2>&1 &
socat_pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  [ -e "$work/a" ] && [ -e "$work/b" ] && break
  sleep 0.25
done
[ -e "$work/a" ] && [ -e "$work/b" ] || { echo "socat did not create the pseudo-terminals"; exit 1; }
# The registry needs the device itself, not socat's link to it.
"$wine64" reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$(readlink -f "$work/a")" /f >/dev/null 2>&1
"$wine64" reg add 'HKLM\Software\Wine\Ports' /v COM6 /t REG_SZ /d "$(readlink -f "$work/b")" /f >/dev/null 2>&1
"$wineserver" -w
ZUV_SERIAL_PAIR='\\.\COM5,\\.\COM6' "$wine64" "$test_exe" --gtest_color=no
