#!/usr/bin/env bash
# run.sh [COUNT]: times the SL conversions on large generated files, side by side with
# `wc -l` on the same file and, for the dump conversions, with sl_dump.awk under gawk.
#
# Builds slconv_gen and slconv_bench of the native preset (build dir build/native, or
# $ZUV_BENCH_BUILD), writes COUNT-record inputs (default 1000000) into <build>/bench-conversion,
# and runs every command RUNS times (default 5), keeping the best. Prints wall-clock time and
# CPU time (user + system); the ratios use CPU time, which other work on the machine disturbs
# least. Targets: each conversion within 3x `wc -l`, each dump at least 10x faster than gawk.
# The column "cat" copies the input to a file with `cat IN > OUT`: the cost of reading and
# writing that many bytes with no work on them at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-1000000}
runs=${RUNS:-5}
build=${ZUV_BENCH_BUILD:-build/native}

if [ ! -f "$build/build.ninja" ]; then
  cmake --preset native -B "$build" >/dev/null
fi
cmake --build "$build" --target slconv_gen slconv_bench >/dev/null
bin=$build/bin
data=$build/bench-conversion
mkdir -p "$data"

# best TIMES-FILE: smallest wall and CPU time (seconds) of the lines "real user sys".
best() {
  awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { printf "%.3f %.3f", w, c }' "$1"
}

# measure NAME COMMAND...: runs the command $runs times; prints "wall cpu".
measure() {
  local name=$1 t=$data/times.$1
  shift
  : >"$t"
  local TIMEFORMAT='%3R %3U %3S'
  for ((i = 0; i < runs; i++)); do
    { time "$@" >/dev/null 2>&1; } 2>>"$t"
  done
  best "$t"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }

printf '%-17s %8s | %15s | %15s | %15s | %15s | %7s %7s %9s\n' conversion records "conversion s" "wc -l s" "cat s" \
  "gawk s" conv/wc cat/wc gawk/conv
printf '%-17s %8s | %15s | %15s | %15s | %15s | %7s %7s %9s\n' "" "" "wall    cpu" "wall    cpu" "wall    cpu" \
  "wall    cpu" "(cpu)" "(cpu)" "(cpu)"
status=0
for kind in dump-articles dump-departments dump-plu load-articles load-departments load-plu; do
  in=$data/$kind.$count.txt
  out=$data/$kind.out.txt
  [ -f "$in" ] || "$bin/slconv_gen" "$kind" "$count" "$in"
  "$bin/slconv_bench" "$kind" "$in" "$out" 2>"$data/$kind.log" || { cat "$data/$kind.log"; status=1; }
  records=$(grep -o '[0-9]* written' "$data/$kind.log" | cut -d' ' -f1)
  read -r cw cc <<<"$(measure "$kind" "$bin/slconv_bench" "$kind" "$in" "$out")"
  read -r ww wc <<<"$(measure "$kind.wc" wc -l "$in")"
  read -r kw kc <<<"$(measure "$kind.cat" sh -c 'cat "$1" >"$2"' sh "$in" "$data/$kind.cat.txt")"
  gw=- gc=- speedup=-
  if [[ $kind == dump-* ]]; then
    table=${kind#dump-}
    gawk -v table="$table" -f bench/conversion/sl_dump.awk "$in" >"$data/$kind.gawk.txt"
    cmp -s "$out" "$data/$kind.gawk.txt" || { echo "$kind: gawk output differs from the conversion's"; status=1; }
    read -r gw gc <<<"$(measure "$kind.gawk" sh -c 'gawk -v table="$1" -f bench/conversion/sl_dump.awk "$2" >"$3"' \
      sh "$table" "$in" "$data/$kind.gawk.txt")"
    speedup=$(ratio "$gc" "$cc")
  fi
  printf '%-17s %8s | %7s %7s | %7s %7s | %7s %7s | %7s %7s | %7s %7s %9s\n' "$kind" "$records" "$cw" "$cc" "$ww" "$wc" \
    "$kw" "$kc" "$gw" "$gc" "$(ratio "$cc" "$wc")" "$(ratio "$kc" "$wc")" "$speedup"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
