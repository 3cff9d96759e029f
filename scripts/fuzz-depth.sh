#!/usr/bin/env bash
# fuzz-depth.sh [LANES] [TARGET ...]: the long fuzzing of the targets the asan preset builds, by hand or in
# the background of a working day. Each target runs until 10 million executions or an hour
# (ZUV_FUZZ_RUNS, ZUV_FUZZ_SECONDS), starting from its saved inputs in fuzz/corpus/<target>; then
# what it reached is minimized (libFuzzer -merge=1) into build/fuzz/depth/<target>.min, ready to
# join fuzz/corpus/<target> (scripts/fuzz-depth.sh --commit adds the inputs it does not hold yet;
# the saved ones, hand-written seeds and crashes once fixed, stay). LANES targets run at once
# (default 1), at the lowest CPU priority.
#
# The report, build/fuzz/depth/report.txt, has one line per target:
#   target  executions  seconds  exec/s  coverage(edges)  features  inputs-before  inputs-after
# A crash stops that target; its input is kept as build/fuzz/depth/<target>-crash-*.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --commit ]; then
  for min in build/fuzz/depth/*.min; do
    [ -d "$min" ] || continue
    name=$(basename "$min" .min)
    [ -n "$(ls -A "$min")" ] || continue
    mkdir -p "fuzz/corpus/$name"
    declare -A held=()
    for f in "fuzz/corpus/$name"/*; do
      [ -f "$f" ] && held[$(sha1sum <"$f" | cut -c1-40)]=1
    done
    added=0
    for f in "$min"/*; do
      sum=$(sha1sum <"$f" | cut -c1-40)
      [ -n "${held[$sum]:-}" ] && continue
      cp "$f" "fuzz/corpus/$name/$sum"
      held[$sum]=1
      added=$((added + 1))
    done
    echo "fuzz/corpus/$name: $added inputs added, $(ls "fuzz/corpus/$name" | wc -l) in all"
    unset held
  done
  exit 0
fi

lanes=${1:-1}
shift || true
runs=${ZUV_FUZZ_RUNS:-10000000}
seconds=${ZUV_FUZZ_SECONDS:-3600}
out=build/fuzz/depth
mkdir -p "$out"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in build/asan/bin/fuzz_*; do [ -x "$t" ] && [[ $t != *_replay ]] && targets+=("$(basename "$t")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz-depth.sh: no targets in build/asan/bin (cmake --preset asan && cmake --build --preset asan)" >&2; exit 2; }

one() {
  local name=$1 bin=build/asan/bin/$1 work=$out/$1
  local seeds=() before=0
  [ -x "$bin" ] || { echo "fuzz-depth.sh: $bin is not built" >&2; return 2; }
  mkdir -p "$work"
  if [ -d "fuzz/corpus/$name" ]; then seeds=("fuzz/corpus/$name"); before=$(ls "fuzz/corpus/$name" | wc -l); fi
  local start=$SECONDS status=0
  nice -n 19 "$bin" -runs="$runs" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/$name-crash-" "$work" "${seeds[@]}" \
      >"$out/$name.log" 2>&1 || status=$?
  local took=$((SECONDS - start))
  local execs cov ft
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$out/$name.log")
  cov=$(grep -Eo 'cov: [0-9]+' "$out/$name.log" | tail -1 | awk '{print $2}')
  ft=$(grep -Eo 'ft: [0-9]+' "$out/$name.log" | tail -1 | awk '{print $2}')
  rm -rf "$out/$name.min"
  mkdir -p "$out/$name.min"
  nice -n 19 "$bin" -merge=1 -max_len=70000 -rss_limit_mb=2048 "$out/$name.min" "$work" "${seeds[@]}" \
      >"$out/$name.merge.log" 2>&1
  local after
  after=$(ls "$out/$name.min" | wc -l)
  local rate=$(( took > 0 ? ${execs:-0} / took : 0 ))
  local verdict=ok
  [ $status -eq 0 ] || verdict="CRASH (exit $status, see $out/$name.log)"
  printf '%-26s %10s %6ss %8s/s  cov %-6s ft %-7s inputs %s -> %s  %s\n' \
      "$name" "${execs:-?}" "$took" "$rate" "${cov:-?}" "${ft:-?}" "$before" "$after" "$verdict" \
      | tee -a "$out/report.txt"
  return $status
}

echo "# $(date -u +%FT%TZ) runs=$runs seconds=$seconds lanes=$lanes cores=$(nproc)" >>"$out/report.txt"
status=0
running=0
for name in "${targets[@]}"; do
  one "$name" &
  running=$((running + 1))
  if [ $running -ge "$lanes" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
