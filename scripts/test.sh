#!/usr/bin/env bash
# Installs what is missing, checks the layers, configures, builds and runs the
# tests, printing how long each stage took.
#   scripts/test.sh                  optimised build with debug info (build/), every test
#   scripts/test.sh --asan           AddressSanitizer with LeakSanitizer, and UBSan, at -O1
#                                    (build-asan/), every test
#   scripts/test.sh --tsan           ThreadSanitizer at -O1 (build-tsan/): the programs of the
#                                    suites that two threads drive through the host boundary,
#                                    and those suites (CTest label "tsan")
#   --no-debug-info                  compile without debug information (as CI does)
# With KV_STAGE_LOG set, each stage's time is also appended to that file.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
sanitize=""
label=""
target=all
benchmarks=ON
debug_info=ON
for arg in "$@"; do
  case "$arg" in
    --asan) build_dir=build-asan; sanitize="address,undefined"; benchmarks=OFF ;;
    --tsan) build_dir=build-tsan; sanitize="thread"; label=tsan; target=kv_tsan_tests; benchmarks=OFF ;;
    --no-debug-info) debug_info=OFF ;;
    *) echo "unknown option: $arg (see the head of $0)" >&2; exit 2 ;;
  esac
done

# Runs one stage and prints its time, also when it fails.
stage() {
  local name=$1
  shift
  local start=$SECONDS
  local status=0
  "$@" || status=$?
  local line
  line=$(printf '%-28s %4d s' "$name ($build_dir)" $((SECONDS - start)))
  [ "$status" -eq 0 ] || line="$line (failed)"
  echo "== $line"
  if [ -n "${KV_STAGE_LOG:-}" ]; then echo "$line" >>"$KV_STAGE_LOG"; fi
  return "$status"
}

configure() {
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE="$sanitize" \
    -DKV_DEBUG_INFO="$debug_info" -DKV_BENCHMARKS="$benchmarks" >/dev/null
}

run_tests() {
  # LeakSanitizer runs with AddressSanitizer; every sanitizer report fails its test.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" ${label:+-L "$label"}
}

stage install scripts/install-deps.sh
stage "layer check" scripts/check-layers.py
stage configure configure
stage build cmake --build "$build_dir" --target "$target"
stage tests run_tests
