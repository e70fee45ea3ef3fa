#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang-14 (build-fuzz) and runs them.
#
#   bash scripts/fuzz.sh replay                    every target: its corpus, then a fixed
#                                                  number of runs from a fixed seed; fails
#                                                  on any crash, hang, leak or sanitizer report
#   bash scripts/fuzz.sh run TARGET [SECONDS]      fuzz one target open-ended (default 600 s)
#
# The committed corpus in fuzz/corpus/TARGET is only read: new inputs go to a
# scratch folder in the build folder, and crashing inputs beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KORVA_FUZZ_BUILD_DIR:-build-fuzz}

# Each target with the runs a replay makes after its corpus, chosen so that
# all of them together take well under two minutes on two cores.
replay_runs=(
  responseheaders:10000
  disposition:60000
  contentrange:500000
  internetcrack:50000
  privateprofile:8000
  getoptions:100000
  inputlist:30000
  iri:30000
  bodyinflater:20000
)
targets=("${replay_runs[@]%%:*}")

usage() {
  echo "usage: bash scripts/fuzz.sh replay" >&2
  echo "       bash scripts/fuzz.sh run TARGET [SECONDS]   (TARGET: ${targets[*]})" >&2
  exit 2
}

build_targets() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVA_FUZZ=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build "$build" -j"$(nproc)"
}

# The same runs every time: Qt's hashes unseeded, no corpus reloading.
export QT_HASH_SEED=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

replay() {
  build_targets
  # Addresses find their way into what the fuzzer learns from comparisons, so
  # the runs repeat exactly only with address-space randomisation off (some
  # containers refuse that; the runs then differ a little from time to time).
  local fixed=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed=(setarch "$(uname -m)" -R)
  else
    echo "note: cannot turn address-space randomisation off here" >&2
  fi
  local failed=0 entry target runs scratch log start ms
  for entry in "${replay_runs[@]}"; do
    target=${entry%%:*}
    runs=${entry##*:}
    scratch="$build/fuzz-scratch/$target"
    log="$build/fuzz-scratch/$target.log"
    rm -rf "$scratch" && mkdir -p "$scratch" "$build/fuzz-artifacts"
    start=$(date +%s%N)
    if "${fixed[@]}" "$build/fuzz/fuzz_$target" -seed=1 -runs="$runs" -reload=0 -timeout=60 \
      -artifact_prefix="$build/fuzz-artifacts/$target-" "$scratch" "fuzz/corpus/$target" \
      >"$log" 2>&1; then
      ms=$((($(date +%s%N) - start) / 1000000))
      printf 'fuzz_%-16s %7d runs  %3d.%d s  ok\n' "$target" "$runs" $((ms / 1000)) $((ms % 1000 / 100))
    else
      echo "fuzz_$target FAILED; its output ($log) ends:" >&2
      tail -n 40 "$log" >&2
      failed=1
    fi
  done
  return $failed
}

run() {
  local target=$1 seconds=${2:-600}
  [[ " ${targets[*]} " == *" $target "* ]] || usage
  build_targets
  local binary="$build/fuzz/fuzz_$target" corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus" "$build/fuzz-artifacts"
  local status=0
  "$binary" -max_total_time="$seconds" -timeout=60 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" "$corpus" "fuzz/corpus/$target" || status=$?
  echo
  echo "New inputs are in $corpus. To add to fuzz/corpus/$target/ those that reach code"
  echo "its inputs do not reach:"
  echo "  $binary -merge=1 -use_counters=0 fuzz/corpus/$target $corpus"
  if [ "$status" -ne 0 ]; then
    echo "The target failed; the input that did it is in $build/fuzz-artifacts/ (run the" >&2
    echo "target with that file as its argument to see it again)." >&2
  fi
  return "$status"
}

case "${1:-}" in
replay) [ $# -eq 1 ] || usage; replay ;;
run) [ $# -ge 2 ] && [ $# -le 3 ] || usage; run "$2" "${3:-600}" ;;
*) usage ;;
esac
