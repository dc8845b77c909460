#!/usr/bin/env bash
# What an open editor with nothing changing costs its host: the test host's
# CPU time and voluntary context switches (every thread, from /proc) and the
# X server's CPU time over a sample window, after the editor has settled.
#
# usage: bench/idle-editor.sh BUILD_DIR [SETTLE_S [SAMPLE_S]]
#   BUILD_DIR  a build folder (bin/testhost, lib/libDe6Redariz.so); a plain
#              build, since a sanitizer's own threads would be counted
#   SETTLE_S   seconds between the editor's start and the sample (default 6)
#   SAMPLE_S   seconds sampled (default 8)
#
# Run it on an X server of its own (HOME is pointed at an empty folder by the
# script itself), e.g.
#   bench/idle-editor.sh build
# The X server is found by the XAUTHORITY file it was started with; without
# one its column is left empty. Keep the pointer off the editor (a fresh Xvfb
# puts it in the screen's middle, beside the editor, which opens at the top
# left).
set -eu

build=${1:?usage: idle-editor.sh BUILD_DIR [SETTLE_S [SAMPLE_S]]}
settle=${2:-6}
sample=${3:-8}
testhost="$build/bin/testhost"
[ -x "$testhost" ] || { echo "no test host at $testhost" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
pump_ms=$(((settle + sample + 5) * 1000))
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" "$testhost" --editor --pump-ms "$pump_ms" >"$home/testhost.log" 2>&1 &
host=$!

xserver=""
if [ -n "${XAUTHORITY:-}" ]; then
    xserver=$(pgrep -f -- "-auth $XAUTHORITY" | head -n 1 || true)
fi

# Nanoseconds on the CPU and voluntary switches summed over a process's
# threads.
cpu_ns() {
    local total=0 ns
    for task in /proc/"$1"/task/*; do
        read -r ns _ <"$task/schedstat" 2>/dev/null || continue
        total=$((total + ns))
    done
    echo "$total"
}
switches() {
    local total=0 n
    for task in /proc/"$1"/task/*; do
        n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null || echo 0)
        total=$((total + ${n:-0}))
    done
    echo "$total"
}

sleep "$settle"
kill -0 "$host" 2>/dev/null || { echo "the test host ended early:" >&2; cat "$home/testhost.log" >&2; exit 1; }
host_cpu0=$(cpu_ns "$host")
host_sw0=$(switches "$host")
x_cpu0=$([ -n "$xserver" ] && cpu_ns "$xserver" || echo 0)
sleep "$sample"
host_cpu1=$(cpu_ns "$host")
host_sw1=$(switches "$host")
x_cpu1=$([ -n "$xserver" ] && cpu_ns "$xserver" || echo 0)
rss_kb=$(awk '/^VmRSS/ {print $2}' /proc/"$host"/status)
threads=$(ls /proc/"$host"/task | wc -l)

awk -v hc=$((host_cpu1 - host_cpu0)) -v hs=$((host_sw1 - host_sw0)) -v xc=$((x_cpu1 - x_cpu0)) \
    -v s="$sample" -v rss="$rss_kb" -v th="$threads" -v x="$xserver" 'BEGIN {
    printf "host CPU      %.2f ms/s\n", hc / 1e6 / s
    printf "host wakeups  %.1f /s (voluntary context switches, %d threads)\n", hs / s, th
    if (x != "") printf "X server CPU  %.2f ms/s\n", xc / 1e6 / s
    printf "resident      %.1f MB\n", rss / 1024
}'
kill -TERM "$host" 2>/dev/null || true
wait "$host" 2>/dev/null || true
