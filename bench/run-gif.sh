#!/usr/bin/env bash
# GIF encoding of a large 256-colour picture, side by side with gifsicle and ImageMagick's convert.
# Each command is timed as a whole by hyperfine; the table shows mean times and each tool's time
# relative to Vantoric's LZW run (a ratio above 1 means Vantoric is faster).
#
# Usage: bench/run-gif.sh [WIDTHxHEIGHT]   (default 4000x3000, 12 megapixels)
# VANTORIC_CLI names the vantoric-cli to time (default: build/vantoric-cli, built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-4000x3000}"

for p in hyperfine imagemagick gifsicle; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ -n ${missing[*]:-} ]]; then
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ -z ${VANTORIC_CLI:-} ]]; then
  "$root/scripts/build.sh" >/dev/null
  VANTORIC_CLI="$root/build/vantoric-cli"
fi
cli="$VANTORIC_CLI"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A photograph stand-in with 256 colours: fractal plasma, quantised without dithering, so it has
# both smooth areas (runs) and fine detail.
echo "making a ${size} 256-colour test picture..."
convert -limit memory 2GiB -size "$size" -seed 7 plasma:fractal -blur 0x1 +dither -colors 256 \
  -type Palette BMP3:"$work/in.bmp"
convert "$work/in.bmp" "$work/in.gif"   # gifsicle's input

cd "$work"
hyperfine --style none --warmup 1 --runs 5 --export-json gif.json \
  -n "vantoric LZW" "$cli render in.bmp out-lzw.gif" \
  -n "vantoric RLE" "$cli render in.bmp out-rle.gif --gif-compression 1" \
  -n "gifsicle -O1" "gifsicle -O1 in.gif -o out-gifsicle.gif" \
  -n "convert" "convert in.bmp out-convert.gif" >/dev/null
echo "tool            mean time   relative to vantoric LZW   output size"
python3 - gif.json <<'PY'
import json, os, sys
res = json.load(open(sys.argv[1]))["results"]
ours = res[0]["mean"]
outs = ["out-lzw.gif", "out-rle.gif", "out-gifsicle.gif", "out-convert.gif"]
for r, out in zip(res, outs):
    print(f"{r['command']:<14} {r['mean']*1000:9.1f} ms   x{r['mean']/ours:5.2f}   {os.path.getsize(out)/1e6:8.2f} MB")
PY
