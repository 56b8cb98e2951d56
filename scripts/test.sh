#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: first a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer in which any report fails the run, then every fuzz
# target replays its corpus and makes a fixed number of mutations from a fixed seed (the same result
# for the same commit; see scripts/fuzz.sh).
# Usage: scripts/test.sh [--quick]   (--quick: the normal build only)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh

echo "== normal build"
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [[ ${1:-} == --quick ]]; then
  exit 0
fi

echo "== sanitizer build"
scripts/build.sh --sanitize
# intercept_tls_get_addr=0: this compiler's sanitizer runtime takes some thread-local blocks of
# libraries opened at run time (vantoric-cli opens its commands, and Qt with them) for blocks of an old
# C library layout, by a coincidence of their address, and its leak checker then crashes at exit
# ("Tracer caught signal 11") although nothing leaked. With the interception off, those blocks are
# not scanned for pointers; no leak report has come from that.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:intercept_tls_get_addr=0:suppressions=$root/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

echo "== fuzzing"
scripts/fuzz.sh --check
