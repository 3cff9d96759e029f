#!/usr/bin/env bash
# Sets up and runs every test: the native build, the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under wine64 (headless), and a short run of
# every fuzz target. Ends with one line "N passed, N failed".
#
#   ZUV_FUZZ_SECONDS   seconds per fuzz target (default 10; 0 skips fuzzing)
#   ZUV_SKIP           space-separated stages to skip: native asan windows fuzz
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
skip=" ${ZUV_SKIP:-} "

count_ctest() {  # adds the numbers of a ctest log to the totals
  local log=$1 line total fail
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  fail=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - fail))
  failed=$((failed + fail))
}

stage() {  # stage NAME: configure, build and test one preset
  local name=$1
  [[ $skip == *" $name "* ]] && return
  echo "=== $name: build"
  if ! cmake --preset "$name" >"build-$name.log" 2>&1 || ! cmake --build --preset "$name" -j "$jobs" >>"build-$name.log" 2>&1; then
    tail -n 60 "build-$name.log"
    echo "=== $name: BUILD FAILED (full log: build-$name.log)"
    failed=$((failed + 1))
    return
  fi
  echo "=== $name: test"
  ctest --preset "$name" -j "$jobs" 2>&1 | tee "build/$name/ctest.log"
  count_ctest "build/$name/ctest.log"
}

stage native
stage asan
if [[ $skip != *" windows "* ]]; then
  stage windows
  WINEPREFIX=$PWD/build/windows/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true
fi

if [[ $skip != *" fuzz "* ]] && [ "${ZUV_FUZZ_SECONDS:-10}" != 0 ]; then
  echo "=== fuzz: build"
  if cmake --preset fuzz >build-fuzz.log 2>&1 && cmake --build --preset fuzz -j "$jobs" >>build-fuzz.log 2>&1; then
    if bash scripts/fuzz.sh "${ZUV_FUZZ_SECONDS:-10}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  else
    tail -n 40 build-fuzz.log
    echo "=== fuzz: BUILD FAILED"
    failed=$((failed + 1))
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
