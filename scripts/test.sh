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
# The text layer is built on ICU, the extract layer on zlib, libbz2, liblzma, libzstd and libxml2: where
# their headers are missing, a root with apt-get installs them.
missing=()
has() { echo "#include <$1>" | "${CXX:-c++}" -E -x c++ - >/dev/null 2>&1; }
has unicode/uchar.h || missing+=(libicu-dev)
has zlib.h || missing+=(zlib1g-dev)
has bzlib.h || missing+=(libbz2-dev)
has lzma.h || missing+=(liblzma-dev)
has zstd.h || missing+=(libzstd-dev)
echo "#include <libxml/HTMLparser.h>" | "${CXX:-c++}" -I/usr/include/libxml2 -E -x c++ - >/dev/null 2>&1 ||
  missing+=(libxml2-dev)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S "$root" -B "$build" -DFTINDEX_BUILD_TESTS=ON -DFTINDEX_WERROR=ON "$@" >/dev/null
if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
  cat "$log"
  echo "scripts/test.sh: the build in $build failed" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
