#!/bin/bash
# Times the start-up of the program's window against an empty window of the
# same size (and an empty window with one label, for reference), each as a
# whole process from exec to its first painted frame.
# usage: run_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-$(dirname "$0")/../../build}
runs=${2:-30}
names=(tarvik minimal label)
for name in "${names[@]}"; do
    program=$build/bin/bench_startup_$name
    [[ -x $program ]] || { echo "missing $program (build the bench_startup_* targets)" >&2; exit 1; }
done
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# Wall time of one start in milliseconds.
time_ms() {
    local start end
    start=$EPOCHREALTIME
    "$1" >/dev/null 2>&1
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

# The programs take turns, so that a change in the machine's load during
# the runs falls on all of them alike.
report() {
    local platform=$1 dir name
    dir=$(mktemp -d)
    for name in "${names[@]}"; do
        for _ in 1 2 3; do "$build/bin/bench_startup_$name" >/dev/null 2>&1; done
    done
    for ((i = 0; i < runs; i++)); do
        for name in "${names[@]}"; do time_ms "$build/bin/bench_startup_$name" >>"$dir/$name"; done
    done
    local t m l
    t=$(median <"$dir/tarvik")
    m=$(median <"$dir/minimal")
    l=$(median <"$dir/label")
    rm -r "$dir"
    awk -v p="$platform" -v t="$t" -v m="$m" -v l="$l" -v n="$runs" 'BEGIN {
        printf "%-9s medians of %d runs: tarvik %.1f ms, minimal %.1f ms, one label %.1f ms\n",
               p, n, t, m, l
        printf "%-9s tarvik / minimal %.3f (target <= 1.15); one label / minimal %.3f\n",
               p, t / m, l / m }'
}

if command -v hyperfine >/dev/null; then
    QT_QPA_PLATFORM=offscreen hyperfine -N -w 3 -r "$runs" \
        "$build/bin/bench_startup_tarvik" "$build/bin/bench_startup_minimal" \
        "$build/bin/bench_startup_label"
fi

QT_QPA_PLATFORM=offscreen report offscreen

if command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null; then
    for n in $(seq 120 220); do [[ -e /tmp/.X$n-lock ]] || break; done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null' EXIT
    for _ in $(seq 50); do xdpyinfo -display ":$n" >/dev/null 2>&1 && break; sleep 0.1; done
    DISPLAY=":$n" QT_QPA_PLATFORM=xcb report Xvfb
else
    echo "Xvfb or xdpyinfo not installed: the X11 run is skipped"
fi
