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
# Where the headers of the libraries the core is built on are missing, a root with apt-get installs
# them.
source "$root/scripts/lib/libraries.sh"
missingLibraries
installMissing
cmake -S "$root" -B "$build" -DFTINDEX_BUILD_TESTS=ON -DFTINDEX_WERROR=ON "$@" >/dev/null
if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
  cat "$log"
  echo "scripts/test.sh: the build in $build failed" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
