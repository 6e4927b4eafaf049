#!/usr/bin/env bash
# Builds ftindex with its tests, warnings as errors, and runs every test. The compiler's output is
# shown only when the build fails; ctest reports as it goes. JOBS: how many compilers and tests run
# at once (default: one per CPU).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
jobs=${JOBS:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The text layer is built on ICU: where its headers are missing, a root with apt-get installs them.
if ! echo '#include <unicode/uchar.h>' | "${CXX:-c++}" -E -x c++ - >/dev/null 2>&1 &&
   [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && apt-get install -y -qq libicu-dev >/dev/null
fi
cmake -S "$root" -B "$build" -DFTINDEX_BUILD_TESTS=ON -DFTINDEX_WERROR=ON "$@" >/dev/null
if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
  cat "$log"
  echo "scripts/test.sh: the build in $build failed" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
