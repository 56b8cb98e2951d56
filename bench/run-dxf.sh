#!/usr/bin/env bash
# DXF drawings: a drawing of 100,000 lines (written by ezdxf, the DXF library people script with) drawn
# into 2000 x 2000 pixels. First our two halves apart (vantoric-bench dxf: reading the file once, then the
# draw the window repeats at every zoom, median of 5), with the goal of a draw well under a second. Then
# the whole command, start to PNG on disk, side by side with ezdxf's own drawing add-on on matplotlib, the
# renderer a user of that library would pick (median of 3 runs each; its phases printed as well).
# Every time is given twice, wall clock and processor time (user + system): the machines these run on are
# shared, and the processor time is what the work itself costs.
#
# Usage: bench/run-dxf.sh [LINES]   (default 100000)
# VANTORIC_BENCH names the vantoric-bench to time (default: build/vantoric-bench, built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
lines="${1:-100000}"

for p in python3-ezdxf python3-matplotlib; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ -n ${missing[*]:-} ]]; then
  echo "run-dxf.sh compares with ezdxf's drawing add-on; install it first: apt-get install ${missing[*]}" >&2
  exit 1
fi
# Debian's modules, whatever python3 comes first on the PATH.
python=/usr/bin/python3

if [[ -z ${VANTORIC_BENCH:-} ]]; then
  "$root/scripts/build.sh" >/dev/null
  VANTORIC_BENCH="$root/build/vantoric-bench"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "writing a drawing of $lines lines with ezdxf..."
"$python" - "$lines" "$work/lines.dxf" <<'PY'
import random, sys
import ezdxf
count, path = int(sys.argv[1]), sys.argv[2]
random.seed(7)
doc = ezdxf.new("R2000")
msp = doc.modelspace()
for i in range(count):
    x, y = random.uniform(0, 1000), random.uniform(0, 1000)
    # Short and long strokes in the 7 first colours, as a plan or a wiring diagram has them.
    length = random.choice((5, 20, 80, 300))
    dx, dy = random.uniform(-length, length), random.uniform(-length, length)
    msp.add_line((x, y), (x + dx, y + dy), dxfattribs={"color": 1 + i % 7})
doc.saveas(path)
PY
ls -l "$work/lines.dxf" | awk '{printf "file: %.1f MB\n", $5 / 1e6}'

echo
echo "vantoric, inside one process:"
"$VANTORIC_BENCH" dxf "$work/lines.dxf" "$work/vantoric.png" 2000 2000 5

cat >"$work/ezdxf_render.py" <<'PY'
import sys, time
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import ezdxf
from ezdxf.addons.drawing import Frontend, RenderContext
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
clocks = [(time.perf_counter(), time.process_time())]
doc = ezdxf.readfile(sys.argv[1])
clocks.append((time.perf_counter(), time.process_time()))
fig = plt.figure(figsize=(20, 20), dpi=100)
ax = fig.add_axes([0, 0, 1, 1])
Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(doc.modelspace(), finalize=True)
clocks.append((time.perf_counter(), time.process_time()))
fig.savefig(sys.argv[2], dpi=100)
clocks.append((time.perf_counter(), time.process_time()))
phases = [f"{name} {(b[0] - a[0]) * 1000:.1f} ms (cpu {(b[1] - a[1]) * 1000:.1f} ms)"
          for name, a, b in zip(("read", "draw", "rasterise and save"), clocks, clocks[1:])]
print(", ".join(phases))
PY

echo
echo "whole command, start to PNG (median of 3):"
"$python" - "$VANTORIC_BENCH" "$work" <<'PY'
import resource, statistics, subprocess, sys, time
bench, work = sys.argv[1], sys.argv[2]
def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
def median_time(cmd, runs=3):
    walls, cpus, out = [], [], ""
    for _ in range(runs):
        start, cpu = time.perf_counter(), children_cpu()
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()
        walls.append(time.perf_counter() - start)
        cpus.append(children_cpu() - cpu)
    return statistics.median(walls), statistics.median(cpus), out
ours = median_time([bench, "dxf", f"{work}/lines.dxf", f"{work}/vantoric.png", "2000", "2000", "1"])
theirs = median_time(["/usr/bin/python3", f"{work}/ezdxf_render.py", f"{work}/lines.dxf", f"{work}/ezdxf.png"])
print(f"{'':28} {'wall':>10} {'cpu':>10}")
print(f"{'vantoric-bench dxf':28} {ours[0] * 1000:7.0f} ms {ours[1] * 1000:7.0f} ms   {ours[2]}")
print(f"{'ezdxf drawing + matplotlib':28} {theirs[0] * 1000:7.0f} ms {theirs[1] * 1000:7.0f} ms   {theirs[2]}")
print(f"ezdxf / vantoric: x{theirs[0] / ours[0]:.1f} wall, x{theirs[1] / ours[1]:.1f} cpu")
PY
