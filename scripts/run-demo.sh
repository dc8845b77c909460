#!/usr/bin/env bash
# The product's main job in one command: installs what is missing, configures
# and builds as scripts/test.sh does, starts the test editor streaming its
# tone, plays 5 s of it through the plug-in in the test host (48 kHz, 512-frame
# blocks, paced in real time), writes what the plug-in played to
# build/demo.wav, and stops the editor again.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
seconds=5
wav="$build_dir/demo.wav"

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE="" >/dev/null
cmake --build "$build_dir" --target testhost testeditor

editor_err="$build_dir/demo-editor.err"
# The trap is set before the editor starts: no way out between the two
# leaves it running.
editor_pid=""
stop_editor() {
  if [ -n "$editor_pid" ] && kill -0 "$editor_pid" 2>/dev/null; then
    kill -TERM "$editor_pid" 2>/dev/null || true
    wait "$editor_pid" 2>/dev/null || true
  fi
}
trap stop_editor EXIT
# Emptied first: the last run's "listening on" must not pass for this one's.
: >"$editor_err"
"$build_dir/bin/testeditor" --log "$build_dir/demo-editor.log" 2>"$editor_err" &
editor_pid=$!

# The editor says where it listens once it is bound; it ends at once when it
# cannot bind (another editor already on the port, for instance).
for _ in $(seq 100); do
  grep -q "listening on" "$editor_err" 2>/dev/null && break
  if ! kill -0 "$editor_pid" 2>/dev/null; then
    echo "run-demo: the test editor did not start:" >&2
    cat "$editor_err" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q "listening on" "$editor_err" || { echo "run-demo: the test editor does not listen" >&2; exit 1; }
cat "$editor_err"

"$build_dir/bin/testhost" --rate 48000 --block 512 --seconds "$seconds" --realtime --out "$wav"
