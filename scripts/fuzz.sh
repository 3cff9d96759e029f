#!/usr/bin/env bash
# fuzz.sh [SECONDS]: runs every fuzz target the asan preset builds for SECONDS (default 60) each,
# with its seed corpus from fuzz/corpus/<target> when there is one; as many targets at a time as
# the machine has cores (ZUV_FUZZ_JOBS sets another number). Fails when any target finds a crash.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${ZUV_FUZZ_JOBS:-$(nproc)}
mkdir -p build/fuzz

run_one() {  # run_one TARGET: one target's run; its log in build/fuzz/NAME.log
  local target=$1 name work seeds=()
  name=$(basename "$target")
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$target" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$name-" "$work" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1
  echo $? >"build/fuzz/$name.status"
}

targets=()
for target in build/asan/bin/fuzz_*; do
  [ -x "$target" ] || continue
  [[ $target == *_replay ]] && continue  # the replay tests of the same entry points
  targets+=("$target")
done

echo "=== fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  rm -f "build/fuzz/$(basename "$target").status"
  run_one "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  if [ "$(cat "build/fuzz/$name.status" 2>/dev/null)" != 0 ]; then
    tail -n 40 "build/fuzz/$name.log"
    echo "=== fuzz: $name FAILED (log: build/fuzz/$name.log)"
    status=1
  else
    echo "=== fuzz: $name: $(grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" || echo 'no figures')"
  fi
done
exit $status
