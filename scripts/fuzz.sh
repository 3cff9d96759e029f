#!/usr/bin/env bash
# fuzz.sh [SECONDS]: runs every fuzz target the asan preset builds for SECONDS (default 60) each,
# with its seed corpus from fuzz/corpus/<target> when there is one. Fails on the first crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
status=0
mkdir -p build/fuzz
for target in build/asan/bin/fuzz_*; do
  [ -x "$target" ] || continue
  [[ $target == *_replay ]] && continue  # the replay tests of the same entry points
  name=$(basename "$target")
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "=== fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/$name-" "$work" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1; then
    tail -n 40 "build/fuzz/$name.log"
    echo "=== fuzz: $name FAILED"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" || true
  fi
done
exit $status
