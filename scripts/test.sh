#!/usr/bin/env bash
# Sets up and runs every test: the native build, the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang; the same tree builds the fuzz targets), the Windows build
# under wine64 (headless), and a short run of every fuzz target. Prints each stage's build and
# test time and the compiler cache's figures; ends with one line "N passed, N failed".
#
#   ZUV_FUZZ_SECONDS   seconds per fuzz target (default 10; 0 skips fuzzing)
#   ZUV_SKIP           space-separated stages to skip: native asan windows fuzz (fuzz needs the
#                      asan tree: skipping asan skips fuzz)
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
skip=" ${ZUV_SKIP:-} "
started=$SECONDS
times=()

timed() {  # timed LABEL COMMAND...: runs the command and records how long it took
  local label=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  times+=("$(printf '%-16s %4d s' "$label" $((SECONDS - start)))")
  return $status
}

build_preset() {
  cmake --preset "$1" >"build-$1.log" 2>&1 && cmake --build --preset "$1" -j "$jobs" >>"build-$1.log" 2>&1
}

test_preset() {
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "build/$1/ctest.log"
}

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
  [[ $skip == *" $name "* ]] && return 2
  echo "=== $name: build"
  if ! timed "$name build" build_preset "$name"; then
    tail -n 60 "build-$name.log"
    echo "=== $name: BUILD FAILED (full log: build-$name.log)"
    failed=$((failed + 1))
    return 1
  fi
  echo "=== $name: test"
  timed "$name test" test_preset "$name"
  count_ctest "build/$name/ctest.log"
}

stage native
# The asan tree is clang's. One configured earlier by another compiler is made anew: CMake would
# delete its cache on the change and lose the preset's options with it.
if [ -f build/asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build/asan/CMakeCache.txt; then
  rm -rf build/asan
fi
asan_built=0
stage asan && asan_built=1
if [[ $skip != *" windows "* ]]; then
  stage windows
  WINEPREFIX=$PWD/build/windows/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true
fi

if [[ $skip != *" fuzz "* ]] && [ "${ZUV_FUZZ_SECONDS:-10}" != 0 ] && [ $asan_built = 1 ]; then
  echo "=== fuzz: the asan tree's targets"
  if timed "fuzz" bash scripts/fuzz.sh "${ZUV_FUZZ_SECONDS:-10}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

echo "=== times"
printf '%s\n' "${times[@]}"
printf '%-16s %4d s\n' "total" $((SECONDS - started))
if command -v ccache >/dev/null; then
  echo "=== compiler cache"
  ccache --show-stats 2>/dev/null | grep -E 'Hits|Misses|Cache size' || true
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
