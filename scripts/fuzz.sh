#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (60 by default), two at a
# time: first over the inputs kept from earlier finds (fuzz/regressions/<target>/, each
# must pass), then fuzzing from the seed corpus. Fails when a target crashes, hangs or
# leaks; the input is left in $FUZZ_BUILD_DIR/artifacts/<target>/ to keep as a
# regression case once fixed. Prints each target's executions.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$BUILD_DIR" -DVARNELLE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target fuzz_targets -j"$(nproc)" >/dev/null
rm -rf "$BUILD_DIR/seeds"
/usr/bin/python3 scripts/make_fuzz_corpus.py "$BUILD_DIR/seeds" resources

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen

run_one() {
  local t=$1 bin="$BUILD_DIR/fuzz/$1" corpus="$BUILD_DIR/corpus/$1" art="$BUILD_DIR/artifacts/$1/"
  mkdir -p "$corpus" "$art"
  cp -n "$BUILD_DIR/seeds/$t/"* "$corpus/" 2>/dev/null || true
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    "$bin" -runs=0 fuzz/regressions/$t/* >"$BUILD_DIR/$t.regressions.log" 2>&1 \
      || { echo "$t: a kept regression input fails again"; tail -30 "$BUILD_DIR/$t.regressions.log"; return 1; }
  fi
  if "$bin" "$corpus" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$art" >"$BUILD_DIR/$t.log" 2>&1; then
    echo "$t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/$t.log" | grep -o '[0-9]*$') executions in ${SECONDS_EACH} s, no crash"
  else
    echo "$t: FAILED (input in $art)"; grep -m5 -A25 'ERROR\|runtime error\|deadly signal\|timeout' "$BUILD_DIR/$t.log" | head -60
    return 1
  fi
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" & pids+=($!)
  if [ ${#pids[@]} -ge "$(nproc)" ]; then wait "${pids[0]}" || status=1; pids=("${pids[@]:1}"); fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
