#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs each for a bounded time, starting from its seed corpus.
#
#   FUZZ_SECONDS  seconds per target (default 20)
#   FUZZ_TARGETS  the targets to run (default: all of them)
#   BUILD_DIR     the build directory (default build-fuzz)
#
# fuzz/<target>.dict, where there is one, gives the fuzzer the tokens of its input.
# A finding stops the script with a non-zero status; its input is left in
# $BUILD_DIR/fuzz-findings/<target>/ (keep it under fuzz/regressions/<target>/ once it is fixed).
# The inputs the fuzzer found interesting stay in $BUILD_DIR/fuzz-corpus/<target>/ for the next
# run. The last lines give the executions of each target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build-fuzz"}
mkdir -p "$build" && build=$(cd "$build" && pwd)  # absolute: the console target changes directory
seconds=${FUZZ_SECONDS:-20}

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

# The targets write their scratch databases on every input: a memory file system is faster.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

targets=${FUZZ_TARGETS:-$(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')}
summary=()
for target in $targets; do
  corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$target.log"
  seeds=("$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && seeds+=("$root/fuzz/regressions/$target")
  dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # Bounded: a run of over 10 s on one input is a hang, over 2 GB of memory or one allocation
  # of over 256 MB a finding.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=256 -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz/run.sh: $target: finding in $findings/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary+=("$target: $runs executions in ${seconds} s, no finding")
done
printf 'fuzz %s\n' "${summary[@]}"
