#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan on) in build-fuzz, then
# either checks or explores.
#
#   scripts/fuzz.sh --check [NAME...]
#       What the test command runs: the same result for the same commit, every time. Each target
#       replays its corpus (fuzz/corpus/<name>/: the seeds and every input a campaign found), then
#       makes a fixed number of mutations from a fixed seed (FUZZ_RUNS, default 20000; FUZZ_SEED,
#       default 1) with address space randomisation off, Qt's hash seed fixed, no corpus reloading on
#       a timer and no comparison dictionary (compared pointers differ between checkouts). New inputs
#       go to a scratch directory that is removed afterwards, so nothing carries over between runs.
#
#   scripts/fuzz.sh [SECONDS-PER-TARGET] [NAME...]
#       Exploration, run by hand: random seeds for the given time (default 60 s), starting from the
#       corpus and from what earlier campaigns kept in build-fuzz/corpus/<name>/.
#
#   scripts/fuzz.sh --campaign [SECONDS] [NAME...]
#       The full campaign: every target explores as above for SECONDS (default 300), the readers of
#       the richest formats (GIF, TIFF, Photoshop, Paint Shop Pro, metafiles, the containers) three
#       times as long. Afterwards each target's findings are minimised into fuzz/corpus/<name>/ with
#       -merge=1: only inputs that reach code the corpus does not reach yet are added, and the files
#       already there (seeds, fixed findings) stay.
#
# Any crash, sanitizer report, leak, timeout or out-of-memory fails the run; the input that caused it
# lands in build-fuzz/artifacts/. Once fixed, add it to fuzz/corpus/<name>/ so every check replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mode=explore
seconds=60
if [[ ${1:-} == --check ]]; then
  mode=check
  shift
elif [[ ${1:-} == --campaign ]]; then
  mode=campaign
  seconds=300
  shift
  if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
  fi
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
runs=${FUZZ_RUNS:-20000}
seed=${FUZZ_SEED:-1}

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORIC_FUZZ=ON >/dev/null
cmake --build build-fuzz

names=("$@")
if ((${#names[@]} == 0)); then
  for f in fuzz/*_fuzzer.cpp; do
    names+=("$(basename "$f" _fuzzer.cpp)")
  done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$root/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Qt seeds its hashes at random; a fixed seed keeps the paths the code takes the same.
export QT_HASH_SEED=0
common=(-timeout=10 -rss_limit_mb=2048 -max_len=262144 -print_final_stats=1)
mkdir -p build-fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for n in "${names[@]}"; do
  fuzzer=build-fuzz/fuzzers/${n}_fuzzer
  if [[ ! -x $fuzzer ]]; then
    echo "fuzz: no target named $n" >&2
    exit 2
  fi
  corpus=()
  [[ -d fuzz/corpus/$n ]] && corpus+=("fuzz/corpus/$n")
  log=build-fuzz/$n.log
  if [[ $mode == check ]]; then
    echo "== fuzz $n (corpus, then $runs runs from seed $seed)"
    out="$scratch/$n"
    mkdir -p "$out"
    # Nothing may depend on time or on where the checkout lies: -reload=0 keeps the output corpus from
    # being read back every second; -use_cmp=0 keeps the values of compared pointers, which move with
    # the length of paths and environment, out of the mutations.
    cmd=(setarch "$(uname -m)" -R "$fuzzer" -seed="$seed" -runs="$runs" -reload=0 -use_cmp=0 "${common[@]}"
         -artifact_prefix="build-fuzz/artifacts/$n-" "$out" "${corpus[@]}")
  else
    time=$seconds
    # The readers with the most paths to explore get longer.
    if [[ $mode == campaign && $n =~ ^(gif|tiff|psd|psp|metafile|cif|avi|dcx|ani)$ ]]; then
      time=$((seconds * 3))
    fi
    echo "== fuzz $n (${time}s)"
    work="build-fuzz/corpus/$n"  # grows between campaigns; never committed
    mkdir -p "$work"
    cmd=("$fuzzer" -max_total_time="$time" "${common[@]}"
         -artifact_prefix="build-fuzz/artifacts/$n-" "$work" "${corpus[@]}")
  fi
  start=$SECONDS
  if ! "${cmd[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    failed+=("$n")
  else
    echo "   $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed -E 's/^#([0-9]+)[[:space:]]+DONE +/\1 runs, /; s/ exec\/s.*//'), $((SECONDS - start)) s"
    if [[ $mode == campaign ]]; then
      # What the campaign found that reaches new code joins the committed corpus, minimised.
      mkdir -p "fuzz/corpus/$n"
      before=$(find "fuzz/corpus/$n" -type f | wc -l)
      "$fuzzer" -merge=1 "${common[@]}" "fuzz/corpus/$n" "build-fuzz/corpus/$n" >"build-fuzz/$n.merge.log" 2>&1
      echo "   corpus: $before -> $(find "fuzz/corpus/$n" -type f | wc -l) files"
    fi
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: findings in ${failed[*]} (inputs in build-fuzz/artifacts/)"
  exit 1
fi
