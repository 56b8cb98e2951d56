#!/usr/bin/env bash
# AVI clip playback: every frame of a 640x480, 30 fps, 10 s clip decoded in order and turned into the
# raster the window draws (vantoric-bench clip), side by side with ffmpeg decoding the same clip to
# nothing (ffmpeg -i clip.avi -f null -). Each command is timed as a whole, start included; the table
# shows the median of 5 runs per frame, and ffmpeg's time relative to ours (a ratio above 1 means
# Vantoric is faster). Playback needs well under 33 ms a frame.
#
# Usage: bench/run-avi.sh
# VANTORIC_BENCH names the vantoric-bench to time (default: build/vantoric-bench, built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [[ -z ${VANTORIC_BENCH:-} ]]; then
  "$root/scripts/build.sh" >/dev/null
  VANTORIC_BENCH="$root/build/vantoric-bench"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "making 640x480 30 fps 10 s clips..."
for codec in mpeg4 mjpeg; do
  ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30 -t 10 -c:v "$codec" -q:v 3 "$work/$codec.avi"
done

python3 - "$VANTORIC_BENCH" "$work" <<'PY'
import statistics, subprocess, sys, time

bench, work = sys.argv[1], sys.argv[2]

def median_time(cmd, runs=5):
    subprocess.run(cmd, check=True, capture_output=True)  # warm-up: the file in the page cache
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, capture_output=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

print(f"{'clip':<8} {'frames':>6}   {'vantoric':>12}   {'ffmpeg':>12}   ffmpeg / vantoric")
for codec in ("mpeg4", "mjpeg"):
    clip = f"{work}/{codec}.avi"
    frames = int(subprocess.run([bench, "clip", clip], check=True, capture_output=True, text=True).stdout)
    ours = median_time([bench, "clip", clip])
    theirs = median_time(["ffmpeg", "-v", "error", "-i", clip, "-f", "null", "-"])
    print(f"{codec:<8} {frames:>6}   {ours / frames * 1000:8.2f} ms/f   {theirs / frames * 1000:8.2f} ms/f   "
          f"x{theirs / ours:5.2f}")
PY
