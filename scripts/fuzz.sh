#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan on) in build-fuzz and runs
# each for a while, starting from its seeds in fuzz/corpus/<name>/. Any crash, sanitizer report, leak,
# timeout or out-of-memory fails the run; the input that caused it lands in build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [SECONDS-PER-TARGET] [NAME...]   (default 10 seconds, every target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=${1:-10}
shift || true

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORIC_FUZZ=ON >/dev/null
cmake --build build-fuzz

names=("$@")
if ((${#names[@]} == 0)); then
  for f in fuzz/*_fuzzer.cpp; do
    n=$(basename "$f" _fuzzer.cpp)
    names+=("$n")
  done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$root/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
failed=()
for n in "${names[@]}"; do
  work="build-fuzz/corpus/$n"   # grows between local runs; never committed
  mkdir -p "$work"
  seeds=()
  [[ -d fuzz/corpus/$n ]] && seeds+=("fuzz/corpus/$n")
  echo "== fuzz $n (${seconds}s)"
  if ! build-fuzz/fuzzers/"${n}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=262144 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$n-" \
      "$work" "${seeds[@]}" >"build-fuzz/$n.log" 2>&1; then
    tail -n 60 "build-fuzz/$n.log"
    failed+=("$n")
  else
    grep -E '^stat::number_of_executed_units' "build-fuzz/$n.log" || true
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: findings in ${failed[*]} (inputs in build-fuzz/artifacts/)"
  exit 1
fi
