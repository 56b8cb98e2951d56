#!/usr/bin/env bash
# The window's view under Xvfb, with a 1200 x 900 picture area:
#  - open to the first fitted paint of a photograph-like JPEG (default 6000 x 4000, 24 megapixels), best
#    fit on, median of RUNS loads, next to djpeg's full decode of the same file (median of RUNS runs,
#    written to /dev/null);
#  - the repaint of an arrow-key pan at 139 % (a view of 8340 x 5560, above the 32-megapixel bitmap the
#    window keeps), from the key press until the display has drawn it;
#  - with SHOTS=DIR, screenshots of the window fitted, zoomed and panned into DIR.
#
# Usage: bench/run-window.sh [WIDTHxHEIGHT | FILE.jpg] [RUNS]   (default 6000x4000, 7 runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-6000x4000}"
runs="${2:-7}"

for p in xvfb imagemagick libjpeg-turbo-progs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ -n ${missing[*]:-} ]]; then
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ -z ${VANTORIC_WINDOW_BENCH:-} ]]; then
  cmake --build "$root/build" -j2 --target vantoric-window-bench >/dev/null
  VANTORIC_WINDOW_BENCH="$root/build/vantoric-window-bench"
fi
bench="$VANTORIC_WINDOW_BENCH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"   # the window's settings stay out of the user's

if [[ -f $size ]]; then
  cp "$size" "$work/photo.jpg"
else
  echo "making a ${size} test picture..."
  convert -limit memory 2GiB -size "$size" -seed 7 plasma:fractal -blur 0x1 -quality 90 "$work/photo.jpg"
fi

python3 - "$work/photo.jpg" "$runs" <<'PY'
import statistics, subprocess, sys, time
path, runs = sys.argv[1], int(sys.argv[2])
subprocess.run(["djpeg", "-outfile", "/dev/null", path], check=True)  # warm the file cache
times = []
for _ in range(runs):
    t = time.perf_counter()
    subprocess.run(["djpeg", "-outfile", "/dev/null", path], check=True)
    times.append((time.perf_counter() - t) * 1000)
print(f"djpeg full decode median {statistics.median(times):.1f} ms (runs: {' '.join(f'{t:.1f}' for t in times)})")
PY

xvfb() { xvfb-run -a -s '-screen 0 1280x1024x24' "$@"; }
xvfb "$bench" open "$work/photo.jpg" "$runs"
xvfb "$bench" pan "$work/photo.jpg" 10
if [[ -n ${SHOTS:-} ]]; then
  mkdir -p "$SHOTS"
  xvfb "$bench" shot "$work/photo.jpg" "$SHOTS/window"
  echo "screenshots in $SHOTS"
fi
