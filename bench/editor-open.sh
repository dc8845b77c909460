#!/usr/bin/env bash
# How long the editor's first open in a host process takes to its first
# paint: the test host's --timings line (the open call, the time from just
# before it until the display shows the first paint, and the host thread's
# CPU time over that span), from RUNS fresh processes for each presenter,
# as the median and the fastest.
#
# usage: bench/editor-open.sh BUILD_DIR [RUNS]
#   BUILD_DIR  a build folder (bin/testhost, lib/libDe6Redariz.so); a release
#              build without a sanitizer, for figures a user would meet
#   RUNS       processes per presenter (default 15), after one warm-up run
#              each that is not counted (it fills the page cache)
#
# The presenters: the shared-memory image copy, which the library chooses on
# a local display that offers MIT-SHM, and GLX (KV_PRESENT_WITH_GL=1). Each
# run has a fresh, empty HOME, as a first open on a new machine has. Run it
# on an X server of its own, pinned to cores that nothing else uses, e.g.
#   taskset -c 6,7 bench/editor-open.sh build-release
set -eu

build=${1:?usage: editor-open.sh BUILD_DIR [RUNS]}
runs=${2:-15}
testhost="$build/bin/testhost"
[ -x "$testhost" ] || { echo "no test host at $testhost" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set" >&2; exit 2; }
case "$runs" in '' | *[!0-9]* | 0) echo "RUNS must be a whole number above 0" >&2; exit 2 ;; esac
if ! xdpyinfo -queryExtensions 2>/dev/null | grep -q MIT-SHM; then
    echo "warning: the display offers no MIT-SHM; the first row is not the shared-memory copy" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One process: prints its "call first-paint cpu" figures, or fails with the
# host's output.
one_run() {
    local home
    home=$(mktemp -d -p "$work")
    if ! env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" "$@" "$testhost" --timings --pump-ms 1 >"$work/out" 2>&1; then
        echo "the test host failed:" >&2
        cat "$work/out" >&2
        return 1
    fi
    sed -n 's/^Editor open: call \([0-9.]*\) ms, first paint \([0-9.]*\) ms, UI thread CPU \([0-9.]*\) ms$/\1 \2 \3/p' \
        "$work/out" | grep . || { echo "no timings line:" >&2; cat "$work/out" >&2; return 1; }
    rm -rf "$home"
}

# Median and fastest of one column of the figures.
summary() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%8.1f %8.1f", m, v[1]
    }'
}

measure() {
    local label=$1
    shift
    one_run "$@" >/dev/null
    : >"$work/figures"
    for _ in $(seq "$runs"); do
        one_run "$@" >>"$work/figures"
    done
    printf "%-14s" "$label"
    for column in 1 2 3; do
        printf "   %s" "$(cut -d' ' -f"$column" "$work/figures" | summary)"
    done
    printf "\n"
}

echo "load before: $(uptime)"
printf "%-14s   %17s   %17s   %17s\n" "" "open call (ms)" "first paint (ms)" "UI thread CPU (ms)"
printf "%-14s   %8s %8s   %8s %8s   %8s %8s\n" "presenter" median fastest median fastest median fastest
measure "shared memory" env -u KV_PRESENT_WITH_GL -u KV_PRESENT_WITHOUT_GL
measure "GLX" env -u KV_PRESENT_WITHOUT_GL KV_PRESENT_WITH_GL=1
echo "$runs runs each; load after: $(uptime)"
