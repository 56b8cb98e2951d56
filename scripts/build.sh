#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh [--sanitize] [cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

# Let ccache share results between checkouts in different folders (CI clones afresh).
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

dir=build
args=()
if [[ ${1:-} == --sanitize ]]; then
  dir=build-asan
  args+=(-DVANTORIC_SANITIZE=ON)
  shift
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" "$@" >/dev/null
cmake --build "$dir"
