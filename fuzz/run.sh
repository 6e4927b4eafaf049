#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs each for a bounded time or number of executions, starting from its seed corpus.
#
#   FUZZ_SECONDS   seconds per target (default 20)
#   FUZZ_RUNS      executions per target, in place of FUZZ_SECONDS (the long runs of the README)
#   FUZZ_FORK      worker processes per target (libFuzzer's -fork; default: one process)
#   FUZZ_PARALLEL  targets run at once (default 1)
#   FUZZ_TARGETS   the targets to run (default: all of them)
#   BUILD_DIR      the build directory (default build-fuzz)
#
# fuzz/<target>.dict, where there is one, gives the fuzzer the tokens of its input, and
# fuzz/<target>.options further flags for it (a bound on the length of its inputs).
# A finding stops the script with a non-zero status; its input is left in
# $BUILD_DIR/fuzz-findings/<target>/ (keep it under fuzz/regressions/<target>/ once it is fixed).
# The inputs the fuzzer found interesting stay in $BUILD_DIR/fuzz-corpus/<target>/ for the next
# run. The last lines give the executions of each target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build-fuzz"}
mkdir -p "$build" && build=$(cd "$build" && pwd)  # absolute: the console target changes directory
seconds=${FUZZ_SECONDS:-20}
runs=${FUZZ_RUNS:-}
fork=${FUZZ_FORK:-}
parallel=${FUZZ_PARALLEL:-1}

# clang's libFuzzer runtime comes with Debian's clang and libclang-rt-dev; CI runs as root.
have_libfuzzer() {
  command -v clang++ >/dev/null &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null
}
if ! have_libfuzzer; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq >/dev/null && apt-get install -y -qq clang libclang-rt-dev >/dev/null
  fi
  have_libfuzzer || { echo "fuzz/run.sh: clang with libFuzzer is not available" >&2; exit 1; }
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DFTINDEX_FUZZ=ON -DFTINDEX_SANITIZE=ON \
  -DFTINDEX_BUILD_TESTS=OFF -DFTINDEX_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# The targets write their scratch databases in TMPDIR: a memory file system keeps that off the disk.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Fuzzes target $1 and writes its summary line to $build/fuzz-$1.summary; fails on a finding.
fuzz_target() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target"
  local log="$build/fuzz-$target.log"
  mkdir -p "$corpus" "$findings"
  local seeds=("$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && seeds+=("$root/fuzz/regressions/$target")
  local flags=()
  [ -f "$root/fuzz/$target.dict" ] && flags+=(-dict="$root/fuzz/$target.dict")
  if [ -n "$runs" ]; then flags+=(-runs="$runs"); else flags+=(-max_total_time="$seconds"); fi
  [ -n "$fork" ] && flags+=(-fork="$fork")
  # Bounded: a run of over 10 s on one input is a hang, over 2 GB of memory or one allocation
  # of over 256 MB a finding. The target's own options come last and take precedence.
  local options=()
  [ -f "$root/fuzz/$target.options" ] && read -r -a options <<<"$(grep -v '^#' "$root/fuzz/$target.options" | tr '\n' ' ')"
  local start=$SECONDS
  if ! "$build/fuzz/fuzz_$target" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${flags[@]}" "${options[@]}" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz/run.sh: $target: finding in $findings/" >&2
    return 1
  fi
  local elapsed=$((SECONDS - start)) executions
  if [ -n "$fork" ]; then
    executions=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
  else
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  fi
  echo "$target: $executions executions in $elapsed s ($((executions / (elapsed > 0 ? elapsed : 1))) per second)," \
    "no finding" >"$build/fuzz-$target.summary"
}

targets=${FUZZ_TARGETS:-$(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')}
# At most $parallel at once; after a finding no further target starts.
failed=0
running=0
for target in $targets; do
  if ((running >= parallel)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  ((failed)) && break
  fuzz_target "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
for target in $targets; do
  [ -f "$build/fuzz-$target.summary" ] && printf 'fuzz %s\n' "$(cat "$build/fuzz-$target.summary")"
  rm -f "$build/fuzz-$target.summary"
done
exit $failed
