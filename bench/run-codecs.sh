#!/usr/bin/env bash
# Decode, encode and resize of a large photograph-like picture, side by side with the tools people
# use instead (djpeg/cjpeg of libjpeg-turbo, ImageMagick's convert). Each command is timed as a whole
# by hyperfine; the table shows mean times and each tool's time relative to Vantoric's
# (a ratio above 1 means Vantoric is faster).
#
# Usage: bench/run-codecs.sh [WIDTHxHEIGHT]   (default 6000x4000, 24 megapixels)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-6000x4000}"

for p in hyperfine imagemagick libjpeg-turbo-progs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ -n ${missing[*]:-} ]]; then
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

"$root/scripts/build.sh" >/dev/null
cli="$root/build/vantoric-cli"
bench="$root/build/vantoric-bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A photograph stand-in: fractal plasma has the fine detail and smooth gradients of a real scene.
echo "making a ${size} test picture..."
convert -limit memory 2GiB -size "$size" -seed 7 plasma:fractal -blur 0x1 -quality 90 "$work/photo.jpg"
convert "$work/photo.jpg" -type TrueColor BMP3:"$work/photo.bmp"
w=${size%x*}; h=${size#*x}; tw=$((w / 4)); th=$((h / 4))

run() {  # name, vantoric command, then "label=command" pairs for the others
  local name="$1" ours="$2"; shift 2
  local args=(--warmup 1 --runs 5 --export-json "$work/$name.json" -n vantoric "$ours")
  for pair in "$@"; do args+=(-n "${pair%%=*}" "${pair#*=}"); done
  hyperfine --style none "${args[@]}" >/dev/null
  python3 - "$name" "$work/$name.json" <<'PY'
import json, sys
name, path = sys.argv[1], sys.argv[2]
res = json.load(open(path))["results"]
ours = res[0]["mean"]
for r in res:
    print(f"{name:<8} {r['command']:<12} {r['mean']*1000:9.1f} ms   x{r['mean']/ours:5.2f}")
PY
}

cd "$work"
echo "operation tool          mean time   relative to vantoric"
run decode "$cli render photo.jpg out-v.bmp" \
  "djpeg=djpeg -bmp -outfile out-d.bmp photo.jpg" \
  "convert=convert photo.jpg BMP3:out-c.bmp"
run encode "$cli render photo.bmp out-v.jpg" \
  "cjpeg=cjpeg -quality 80 -outfile out-d.jpg photo.bmp" \
  "convert=convert photo.bmp -quality 80 out-c.jpg"
run resize "$bench resize photo.bmp small-v.bmp $tw $th 5" \
  "convert=convert photo.bmp -filter Lanczos -resize ${tw}x${th}! BMP3:small-c.bmp"
