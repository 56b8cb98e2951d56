#!/usr/bin/env bash
# Transition effects: the 26 steps of every effect on a 1920 x 1080 picture (vantoric-bench effects),
# with the median and the slowest step per effect; every step must stay well inside a display frame
# (goal: the slowest step of the slowest effect under 8 ms). Then four effects side by side with the
# matching transitions of ffmpeg's xfade filter, the tool people script transitions with today: its
# time per frame is that of the whole ffmpeg command minus the same command without the transition
# (median of 5 runs, 26 frames each, rgb24 like ours; ffmpeg may use both cores, we use one).
#
# Usage: bench/run-effects.sh [REPEATS]
# VANTORIC_BENCH names the vantoric-bench to time (default: build/vantoric-bench, built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [[ -z ${VANTORIC_BENCH:-} ]]; then
  "$root/scripts/build.sh" >/dev/null
  VANTORIC_BENCH="$root/build/vantoric-bench"
fi
table="$(mktemp)"
trap 'rm -f "$table"' EXIT

"$VANTORIC_BENCH" effects 1920 1080 "${1:-3}" 2>/dev/null | tee "$table"

python3 - "$table" <<'PY'
import statistics, subprocess, sys, time

ours = {}
for line in open(sys.argv[1]):
    parts = line.split()
    if parts and parts[0].isdigit():
        ours[int(parts[0])] = float(parts[-4])  # the median step, in ms

def median_time(graph, runs=5):
    cmd = ["ffmpeg", "-v", "error",
           "-f", "lavfi", "-i", "color=c=black:s=1920x1080:r=25:d=1.04,format=rgb24",
           "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=1.04,format=rgb24",
           "-filter_complex", graph, "-f", "null", "-"]
    subprocess.run(cmd, check=True, capture_output=True)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, capture_output=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

base = median_time("[1]nullsink;[0]format=rgb24")
print()
print(f"{'effect':<34} {'vantoric':>12}   {'ffmpeg xfade':>22}   xfade / vantoric")
for code, name, transition in ((118, "Fade", "fade"), (6, "Reveal from right", "wipeleft"),
                               (3, "Slide in from right", "slideleft"),
                               (84, "Circular reveal from center", "circleopen")):
    theirs = (median_time(f"[0][1]xfade=transition={transition}:duration=1.04:offset=0,format=rgb24") - base) / 26 * 1000
    print(f"{code:>3} {name:<30} {ours[code]:8.3f} ms   {transition:<10} {theirs:8.3f} ms   x{theirs / ours[code]:6.1f}")
PY
