#!/usr/bin/env bash
# Whole-command speed and peak memory of decoding, encoding, thumbnails and `info`, side by side with
# the libraries' own tools (djpeg, cjpeg, pngtopam, pnmtopng, tiff2rgba), ImageMagick's convert and
# identify, and vipsthumbnail (skipped when libvips-tools is not installed). Every command runs
# RUNS times (default 5) after one warm-up; the table gives the median wall time, the median CPU time
# (user and system: what stays meaningful on a busy machine), the peak resident memory (the largest of
# the runs) and the ratios of the other tool's medians to Vantoric's (above 1: Vantoric is faster).
#
# Usage: bench/run-speed.sh [WIDTHxHEIGHT] [THUMBNAIL-PHOTOS]   (defaults 6000x4000 and 100)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-6000x4000}"
photos="${2:-100}"
runs="${RUNS:-5}"
cli="$root/build/vantoric-cli"
[[ -x $cli ]] || { echo "build vantoric-cli first (build/vantoric-cli)" >&2; exit 1; }
work="${WORK:-$(mktemp -d)}"
[[ -n ${WORK:-} ]] || trap 'rm -rf "$work"' EXIT
cd "$work"

if [[ ! -f photo.jpg ]]; then
  # A photograph stand-in: fractal plasma has the fine detail and smooth gradients of a real scene.
  echo "making a ${size} test picture..." >&2
  convert -limit memory 2GiB -size "$size" -seed 7 plasma:fractal -blur 0x1 -quality 90 photo.jpg
fi
[[ -f photo.ppm ]] || djpeg photo.jpg >photo.ppm
[[ -f photo.png ]] || pnmtopng photo.ppm >photo.png
[[ -f photo.tif ]] || convert photo.ppm -compress None photo.tif
if [[ ! -d album-in ]]; then
  # The thumbnail set: photographs of 3000 x 2000, four parts of the large one, each used many times.
  mkdir album-in
  for s in 0 1 2 3; do
    convert photo.jpg -crop "3000x2000+$(( s % 2 * 3000 ))+$(( s / 2 * 2000 ))" +repage -quality 90 "album-in/base$s.jpg"
  done
  for i in $(seq 1 "$photos"); do cp "album-in/base$(( (i - 1) % 4 ))".jpg "album-in/p$(printf %03d "$i").jpg"; done
  rm album-in/base*.jpg
fi

python3 - "$runs" "$cli" <<'PY'
import os, shutil, statistics, subprocess, sys, time
runs, cli = int(sys.argv[1]), sys.argv[2]

def measure(cmd):
    """Median wall and CPU time (s) and peak resident memory (MB) of a shell command."""
    walls, cpus, peaks = [], [], []
    for i in range(runs + 1):
        for d in ("thumbs-x", "thumbs-i", "album-v"):
            shutil.rmtree(d, ignore_errors=True); os.makedirs(d)
        res = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "sh", "-c", cmd], capture_output=True, text=True)
        if res.returncode != 0:
            sys.exit(f"failed: {cmd}\n{res.stderr}")
        if i:  # the first run warms the caches
            wall, user, system, peak = res.stderr.strip().splitlines()[-1].split()
            walls.append(float(wall)); cpus.append(float(user) + float(system)); peaks.append(int(peak) / 1024)
    return statistics.median(walls), statistics.median(cpus), max(peaks)

def row(name, ours, others):
    w0, c0, m0 = measure(ours)
    print(f"{name:<22} {'vantoric':<14} {w0*1000:8.0f} ms {c0*1000:8.0f} ms {m0:7.0f} MB")
    for label, cmd in others:
        if shutil.which(cmd.split()[0]) is None:
            print(f"{'':<22} {label:<14} (not installed)")
            continue
        w, c, m = measure(cmd)
        print(f"{'':<22} {label:<14} {w*1000:8.0f} ms {c*1000:8.0f} ms {m:7.0f} MB   x{w/w0:5.2f}  x{c/c0:5.2f}")
    sys.stdout.flush()

print(f"{'operation':<22} {'tool':<14} {'wall':>11} {'CPU':>11} {'peak':>10}   other/vantoric: wall  CPU")
row("JPEG decode to BMP", f"{cli} convert photo.jpg out-v.bmp",
    [("djpeg", "djpeg -bmp -outfile out-d.bmp photo.jpg"), ("convert", "convert photo.jpg BMP3:out-c.bmp")])
row("PNG decode to BMP/PPM", f"{cli} convert photo.png out-v.bmp",
    [("pngtopam", "pngtopam photo.png > out-d.ppm"), ("convert", "convert photo.png BMP3:out-c.bmp")])
row("TIFF decode to BMP", f"{cli} convert photo.tif out-v.bmp",
    [("tiff2rgba", "tiff2rgba -c none photo.tif out-d.tif"), ("convert", "convert photo.tif BMP3:out-c.bmp")])
row("JPEG encode q75", f"{cli} convert photo.ppm out-v.jpg --jpeg-quality 75",
    [("cjpeg", "cjpeg -quality 75 -outfile out-d.jpg photo.ppm"),
     ("convert", "convert photo.ppm -quality 75 out-c.jpg")])
row("PNG encode zlib 5", f"{cli} convert photo.ppm out-v.png --png-compression 1 --png-progressive=0",
    [("pnmtopng", "pnmtopng -compression 5 photo.ppm > out-d.png"),
     ("convert", "convert photo.ppm -quality 55 out-c.png")])
row("info (24 MP JPEG)", f"{cli} info photo.jpg", [("identify", "identify photo.jpg")])
n = len(os.listdir("album-in"))
row(f"{n} thumbnails 128x96", f"{cli} album --out album-v album-in/*.jpg",
    # vipsthumbnail takes a relative -o as relative to each input's folder, where thumbs-x does not
    # exist: it would fail to write and, decoding lazily, skip the work.
    [("vipsthumbnail", f"vipsthumbnail -s 128x96 -o {os.getcwd()}/thumbs-x/%s.jpg album-in/*.jpg"),
     # convert would hold every picture at once; mogrify runs its -thumbnail one file at a time.
     ("mogrify", "mogrify -path thumbs-i -thumbnail 128x96 album-in/*.jpg")])
PY
