#!/usr/bin/env bash
# Batch conversion: N photographs of 12 megapixels (default 100) from JPEG to PNG, with
# `vantoric-cli batch --to png` against ImageMagick's `mogrify -format png` on the same files, each
# writing into a folder of its own; both may use both cores. Prints the median of RUNS whole runs
# (default 3) of each, the ratio (above 1: Vantoric is faster), the total size each wrote and each
# one's peak memory.
#
# Usage: bench/run-batch.sh [N] [RUNS]
# VANTORIC_CLI names the vantoric-cli to time (default: build/vantoric-cli, built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-100}"
runs="${2:-3}"

if [[ -z ${VANTORIC_CLI:-} ]]; then
  "$root/scripts/build.sh" >/dev/null
  VANTORIC_CLI="$root/build/vantoric-cli"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "making $count photographs of 4000 x 3000..."
mkdir -p "$work/in"
# A photograph-like picture: smooth gradients, a plasma texture and noise, so neither codec meets flat areas.
convert -size 4000x3000 plasma:fractal -blur 0x2 -attenuate 0.3 +noise Gaussian -quality 90 "$work/in/p000.jpg"
for ((i = 1; i < count; i++)); do
  cp "$work/in/p000.jpg" "$(printf '%s/in/p%03d.jpg' "$work" "$i")"
done

python3 - "$VANTORIC_CLI" "$work" "$runs" <<'PY'
import glob, os, resource, shutil, statistics, subprocess, sys, time

cli, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = sorted(glob.glob(f"{work}/in/*.jpg"))

def run(cmd, out):
    times, peak = [], 0
    for _ in range(runs):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, check=True, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        peak = max(peak, int(result.stderr.strip().splitlines()[-1]))
    size = sum(os.path.getsize(f) for f in glob.glob(f"{out}/*"))
    written = len(glob.glob(f"{out}/*.png")) + len(glob.glob(f"{out}/*.PNG"))
    if written != len(files):
        sys.exit(f"{cmd[0]} wrote {written} of {len(files)} files")
    return statistics.median(times), size, peak

ours = run([cli, "batch", "--to", "png", "--out", f"{work}/ours", "--overwrite"] + files, f"{work}/ours")
theirs = run(["mogrify", "-path", f"{work}/theirs", "-format", "png"] + files, f"{work}/theirs")
print(f"{'tool':<22} {'time':>9} {'written':>12} {'peak memory':>13}")
for name, (t, size, peak) in (("vantoric-cli batch", ours), ("mogrify -format png", theirs)):
    print(f"{name:<22} {t:7.2f} s {size / 1e6:9.1f} MB {peak / 1024:10.0f} MB")
print(f"mogrify / vantoric: x{theirs[0] / ours[0]:.2f} (goal: at least x2)")
PY
