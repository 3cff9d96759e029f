#!/bin/sh
# socat_serial_test.sh TEST
# Runs the serial-pair test natively over two pseudo-terminals joined by socat, each end
# opened and programmed as a serial port (termios) by the test.
set -eu
test_bin=$1
command -v socat >/dev/null || { echo "socat is missing: apt-get install socat"; exit 1; }
work=$(mktemp -d)
: > "$work/socat.log"  # there before tail opens it, whichever of the two starts first
socat -d -d pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" </dev/null 2> "$work/socat.log" &
socat_pid=$!
trap 'kill "$socat_pid" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
# socat logs "starting data transfer loop" once both ends exist: wait for that line.
timeout 30 tail -f "$work/socat.log" | grep -q "starting data transfer loop"
ZUV_SERIAL_PAIR="$work/a,$work/b" "$test_bin" --gtest_color=no
