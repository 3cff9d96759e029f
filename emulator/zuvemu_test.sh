#!/bin/sh
# zuvemu_test.sh ZUVEMU ZUVLINK IMAGE
# zuvemu as a program: a bad image, a pseudo-terminal session with a sale and a saved image,
# a TCP session, a hang-up, a silent register and a client that leaves without reading. Each zuvemu reports readiness on its standard
# output, which the script reads through a FIFO, so nothing waits on a clock.
set -eu
zuvemu=$1
zuvlink=$2
image=$3
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAILED: $*"; exit 1; }

# start_emu ARGS...: starts zuvemu in the background, sets pid and ready (its first line).
start_emu() {
  rm -f "$work/out"
  mkfifo "$work/out"
  "$zuvemu" "$@" > "$work/out" 2>> "$work/err" &
  pid=$!
  exec 3< "$work/out"
  read -r ready <&3 || fail "zuvemu did not start: $(cat "$work/err")"
}
stop_emu() {
  kill -TERM "$pid"
  wait "$pid" || fail "zuvemu exited with $?"
  pid=
  exec 3<&-
}

# 1. A bad image: exit status 2 and the field named.
printf '{"serial_number": 5}' > "$work/bad.json"
set +e
"$zuvemu" "$work/bad.json" --pty "$work/x" 2> "$work/bad.err"
rc=$?
set -e
[ "$rc" = 2 ] || fail "bad image gave exit status $rc"
grep -q 'bad.json: serial_number: expected a string' "$work/bad.err" || fail "message: $(cat "$work/bad.err")"

# refused STATUS MESSAGE ARGS...: zuvemu ARGS exits with STATUS before serving anything, and
# says MESSAGE on standard error.
refused() {
  want=$1 message=$2
  shift 2
  set +e
  "$zuvemu" "$@" > "$work/refused.out" 2> "$work/refused.err"
  rc=$?
  set -e
  [ "$rc" = "$want" ] || fail "zuvemu $* gave exit status $rc, not $want: $(cat "$work/refused.err")"
  grep -qF -- "$message" "$work/refused.err" || fail "zuvemu $*: message: $(cat "$work/refused.err")"
  [ ! -s "$work/refused.out" ] || fail "zuvemu $* served: $(cat "$work/refused.out")"
}

# Unusable arguments, each refused with what is wrong; nothing at --pty or --save is touched.
mkdir "$work/folder" "$work/busy"
echo keep > "$work/regular"
refused 2 "$work/folder: is a folder, not a register image" "$work/folder" --pty "$work/x"
refused 2 "/dev/zero: larger than 8 MB" /dev/zero --pty "$work/x"
for fraction in nan inf -0.1 1.5 half; do
  refused 2 "\"$fraction\" is not a fraction" - --pty "$work/x" --drop "$fraction"
done
refused 2 "is not a fraction" - --pty "$work/x" --delay nan
for taken in regular folder busy; do
  refused 2 "--pty $work/$taken: something that is not a pseudo-terminal link" - --pty "$work/$taken"
done
[ "$(cat "$work/regular")" = keep ] && [ -d "$work/folder" ] || fail "--pty replaced what stood at LINK"
refused 2 "--save /dev/null: exists and is not a regular file" - --listen 127.0.0.1:0 --save /dev/null
refused 2 "--save $work/folder: exists and is not a regular file" - --listen 127.0.0.1:0 --save "$work/folder"
[ -c /dev/null ] && [ -d "$work/folder" ] || fail "--save replaced what stood at FILE"

# zuvlink: bad use exits with 2 and the usage, before any line is opened.
for request in "raw 256" "raw -1" "raw x" "counter 99999999999999999999" "raw 0x20 1 -99999999999999999999" \
               "app 10331" "app -1" "frobnicate"; do
  set +e
  # shellcheck disable=SC2086
  "$zuvlink" emu: $request > "$work/zuvlink.out" 2> "$work/zuvlink.err"
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "zuvlink emu: $request gave exit status $rc, not 2"
  grep -q '^Usage: zuvlink TARGET REQUEST' "$work/zuvlink.err" || fail "zuvlink emu: $request: $(cat "$work/zuvlink.err")"
done
[ "$("$zuvlink" emu: raw 0x10)" = '[0, "99QTN012"]' ] || fail "zuvlink on the emulator in its process"

# 2. A pseudo-terminal: a sale, paid, then the saved image shows it once.
start_emu "$image" --pty "$work/register" --save "$work/after.json"
case "$ready" in "zuvemu: ready on "*) ;; *) fail "ready line: $ready" ;; esac
[ "$("$zuvlink" "$work/register" serial)" = '[0, "99QTN012"]' ] || fail "serial number"
[ "$("$zuvlink" "$work/register" app 1021 1 "" 3 1 "" "" 2,50 2 "" "" "" "" "")" = "0" ] || fail "sale"
[ "$("$zuvlink" "$work/register" app 1030 1 1 "" "")" = "$(printf '0\n0,00')" ] || fail "payment"
[ "$("$zuvlink" "$work/register" raw 0x20 1 3213 1 3 2 0)" = '[0, "50,60", "14,000"]' ] || fail "department totals"
stop_emu
grep -q '"amount": 50.6' "$work/after.json" || fail "saved image lacks the sale"
[ ! -e "$work/register" ] || fail "the pseudo-terminal link was left behind"

# A link left by a zuvemu that was killed is taken over; a save that fails exits with 1.
ln -s /dev/pts/999 "$work/stale"
start_emu - --pty "$work/stale" --save "$work/missing/after.json"
[ "$(readlink "$work/stale")" != /dev/pts/999 ] || fail "the stale link was kept"
kill -TERM "$pid"
set +e
wait "$pid"
rc=$?
set -e
pid=
exec 3<&-
[ "$rc" = 1 ] || fail "a failed save gave exit status $rc, not 1"
grep -qF "$work/missing/after.json" "$work/err" || fail "the failed save is not named: $(cat "$work/err")"
[ ! -e "$work/stale" ] || fail "the pseudo-terminal link was left behind"

# 3. TCP on loopback, then a register that hangs up after the first frame.
start_emu "$image" --listen 127.0.0.1:0 --disconnect-after 1
address=${ready#zuvemu: ready on }
set +e
"$zuvlink" "$address" serial > /dev/null 2>&1
rc=$?
set -e
[ "$rc" = 4 ] || fail "a hang-up gave exit status $rc, not 4 (line gone)"
stop_emu

# 4. A register that answers nothing: a time-out, told apart from a hang-up.
start_emu "$image" --listen 127.0.0.1:0 --silent-after 0
address=${ready#zuvemu: ready on }
set +e
"$zuvlink" "$address" serial --tries 2 --answer-ms 50 > /dev/null 2>&1
rc=$?
set -e
[ "$rc" = 3 ] || fail "silence gave exit status $rc, not 3 (timed out)"
stop_emu

# 5. A client that goes away before reading its answers: two CONNECT frames and the two steps
# of a Z report (requests of kind 3, sequence 1 and 2, operations 0x12 and 0x13), the
# connection closed at once. The answers come 300 ms later, into a connection the peer
# has reset: only that connection ends; zuvemu serves the next client, and on exit saves the
# closure the lost client made.
connect1='\245\020\005\000\343\001\002\003\004\001\267\241'
connect2='\245\020\005\000\343\005\006\007\010\001\155\373'
closure='\245\060\001\001\363\022\236\133\245\060\001\002\372\023\333\051'
start_emu "$image" --listen 127.0.0.1:0 --report-ms 300 --save "$work/kept.json"
address=${ready#zuvemu: ready on }
printf "$connect1$connect2$closure" | socat -t0 -u - "TCP:${address#tcp:}" || fail "socat could not connect"
[ "$("$zuvlink" "$address" serial --answer-ms 3000)" = '[0, "99QTN012"]' ] || fail "no service after a client went away: $(cat "$work/err")"
stop_emu
grep -q '"closures": 128' "$work/kept.json" || fail "the saved image lacks the lost client's closure"

echo "zuvemu process test passed"
