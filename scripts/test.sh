#!/usr/bin/env bash
# Installs what is missing, checks the layers, configures, builds and runs the
# tests (the X tests on a virtual display it starts), printing how long each
# stage took.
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

# A virtual X display of our own for the X tests (there is none in CI, and a
# developer's own should not get test windows): Xvfb picks a free display
# number (-displayfd), takes local connections only, with a cookie of its own,
# and is stopped when this script ends.
xvfb_pid=""
x_folder=""
# A second display with a window manager (openbox) for the tests of what one
# takes part in: frames, placement, maximizing, activation (the programs of
# KV_WM_DISPLAY_PROGRAMS in tests/CMakeLists.txt, which read its name from
# KV_WM_DISPLAY). The other X tests keep the bare display, or a second bare
# one (KV_SECOND_DISPLAY) for the programs that share no port with the first
# one's. Two more managers, each on a display of its own, for the few cases
# their ways decide: fluxbox (KV_WM_DISPLAY_FLUXBOX) and metacity
# (KV_WM_DISPLAY_METACITY, on a screen of 1366 x 768, a common laptop's, where
# the others are 1024 x 768).
wm_xvfb_pid=""
wm_pid=""
other_pids=()
stop_display() {
  local pid
  for pid in "${other_pids[@]}" "$wm_pid" "$wm_xvfb_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  if [ -n "$x_folder" ]; then rm -rf "$x_folder"; fi
}
trap stop_display EXIT
# Runs the command until it succeeds, every 0.1 s; fails, showing the log,
# when the process it waits for ends first or the bound (tenths of a second)
# runs out.
wait_for() {
  local pid=$1 tenths=$2 log=$3 what=$4
  shift 4
  local waited=0
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge "$tenths" ]; then
      echo "$what did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
# A window manager names itself on the root window once it has taken the
# screen.
window_manager_runs() {
  DISPLAY="$1" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
# Starts an Xvfb that takes the cookie and sets started_pid and
# started_display (":N"); $1 names its files in the folder, $3 is its screen's
# size (1024x768 unless given).
started_pid=""
started_display=""
start_xvfb() {
  local name=$1 cookie=$2 size=${3:-1024x768}
  Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" -screen 0 "${size}x24" \
    3>"$x_folder/$name.display" >"$x_folder/$name.log" 2>&1 &
  started_pid=$!
  wait_for "$started_pid" 100 "$x_folder/$name.log" Xvfb test -s "$x_folder/$name.display"
  started_display=":$(tr -d '[:space:]' <"$x_folder/$name.display")"
  xauth -q -f "$XAUTHORITY" add "$started_display" . "$cookie"
}
# Starts a window manager on an Xvfb of its own, with a home of its own so
# that it reads and writes nothing of the user's; sets started_display.
start_manager() {
  local name=$1 cookie=$2 size=$3
  start_xvfb "$name" "$cookie" "$size"
  other_pids+=("$started_pid")
  mkdir -p "$x_folder/$name-home"
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$x_folder/$name-home" \
    DISPLAY="$started_display" "$name" >"$x_folder/$name-wm.log" 2>&1 &
  other_pids+=($!)
  wait_for $! 300 "$x_folder/$name-wm.log" "$name on $started_display" window_manager_runs "$started_display"
}
start_display() {
  x_folder=$(mktemp -d)
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  export XAUTHORITY="$x_folder/Xauthority"
  : >"$XAUTHORITY"
  # The server reads every entry of its file, whatever display it names.
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  # -noreset: the server stays as it is when its last client leaves. The X
  # tests take turns, so between two of them it would otherwise start over
  # (reloading its cookies and fonts) just as the next one connects.
  start_xvfb bare "$cookie"
  xvfb_pid=$started_pid
  local display=$started_display
  # A second bare display, where the X tests that share no port with the
  # first one's take their turns beside them (tests/CMakeLists.txt).
  start_xvfb second "$cookie"
  other_pids+=("$started_pid")
  export KV_SECOND_DISPLAY="$started_display"
  start_xvfb wm "$cookie"
  wm_xvfb_pid=$started_pid
  local wm_display=$started_display
  # openbox with its own home, so that it reads and writes nothing of the
  # user's.
  mkdir -p "$x_folder/wm-home"
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$x_folder/wm-home" DISPLAY="$wm_display" \
    openbox >"$x_folder/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for "$wm_pid" 300 "$x_folder/openbox.log" "openbox on $wm_display" window_manager_runs "$wm_display"
  start_manager fluxbox "$cookie" 1024x768
  export KV_WM_DISPLAY_FLUXBOX="$started_display"
  start_manager metacity "$cookie" 1366x768
  export KV_WM_DISPLAY_METACITY="$started_display"
  export DISPLAY="$display"
  export KV_WM_DISPLAY="$wm_display"
  # The X tests fail rather than skip when they find no display.
  export KV_REQUIRE_X=1
}

# The tests keep to temporary folders of their own. They run with HOME at a
# fresh folder and the XDG folders unset, so that the product's defaults
# would land there, and the run fails when the product's settings store,
# data or documents folder appeared (caches that libraries keep, such as
# fontconfig's or Mesa's, do not count).
test_home=""
run_tests() {
  test_home=$(mktemp -d)
  local status=0
  # LeakSanitizer runs with AddressSanitizer; every sanitizer report fails its test.
  # No test reaches the developer's own D-Bus session: the accessibility
  # tests start private ones (tests/support/accessibility-session.sh).
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS HOME="$test_home" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan-suppressions.txt" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" ${label:+-L "$label"} || status=$?
  # What the X server said, for the failures that came from it (a refused
  # connection, a client limit).
  local log
  for log in bare.log second.log wm.log openbox.log fluxbox.log fluxbox-wm.log metacity.log metacity-wm.log; do
    if [ "$status" -ne 0 ] && [ -s "$x_folder/$log" ]; then
      echo "The X server's log ($log):" >&2
      tail -n 40 "$x_folder/$log" >&2
    fi
  done
  local leaked
  leaked=$(find "$test_home" \( -ipath '*quorlan*' -o -path "$test_home/Documents" \) -prune -print)
  if [ -n "$leaked" ]; then
    echo "The tests wrote into the home folder they should have left alone:" >&2
    echo "$leaked" >&2
    status=1
  fi
  rm -rf "$test_home"
  return "$status"
}

stage install scripts/install-deps.sh
stage "layer check" scripts/check-layers.py
stage configure configure
stage build cmake --build "$build_dir" --target "$target"
stage display start_display
stage tests run_tests
