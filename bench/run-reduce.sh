#!/usr/bin/env bash
# Colour reduction of a large photograph-like picture to an optimal 256-colour palette with
# Floyd-Steinberg dithering, side by side with ImageMagick's convert. Both read and write BMP; each
# command is timed as a whole by hyperfine; the table shows mean times and each tool's time
# relative to Vantoric's (a ratio above 1 means Vantoric is faster).
#
# Usage: bench/run-reduce.sh [WIDTHxHEIGHT]   (default 4000x3000, 12 megapixels)
# VANTORIC_CLI=path/to/vantoric-cli uses an existing build instead of building build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-4000x3000}"

for p in hyperfine imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ -n ${missing[*]:-} ]]; then
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ -z ${VANTORIC_CLI:-} ]]; then
  "$root/scripts/build.sh" >/dev/null
  VANTORIC_CLI="$root/build/vantoric-cli"
fi
cli="$(realpath "$VANTORIC_CLI")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A photograph stand-in: fractal plasma has the fine detail and smooth gradients of a real scene.
echo "making a ${size} test picture..."
convert -limit memory 2GiB -size "$size" -seed 7 plasma:fractal -blur 0x1 -type TrueColor BMP3:"$work/photo.bmp"

cd "$work"
hyperfine --style none --warmup 1 --runs 5 --export-json reduce.json \
  -n vantoric "$cli reduce photo.bmp out-v.bmp --method 7 --dither 1 --bits 8" \
  -n convert "convert photo.bmp -dither FloydSteinberg -colors 256 BMP3:out-c.bmp" >/dev/null
python3 - reduce.json <<'PY'
import json, sys
res = json.load(open(sys.argv[1]))["results"]
ours = res[0]["mean"]
print("operation tool          mean time   relative to vantoric")
for r in res:
    print(f"reduce   {r['command']:<12} {r['mean']*1000:9.1f} ms   x{r['mean']/ours:5.2f}")
PY
# Both results must really be palette pictures of at most 256 colours.
for f in out-v.bmp out-c.bmp; do
  echo "$f: $(identify -format '%wx%h, %k colours, class %r' "$f")"
done
