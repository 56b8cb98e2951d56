#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on FILE (the bundled sample when none is
# named). Usage: scripts/run.sh [FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
file="${1:-$root/resources/sample.bmp}"
[[ $file == /* ]] || file="$PWD/$file"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display to open a window on; this is what the viewer would show:"
  exec "$root/build/vantoric-cli" info "$file"
fi
exec "$root/build/vantoric" "$file"
