#!/usr/bin/env bash
# The crash-recovery test at length: kills the console with SIGKILL at many random moments of a
# long insertion, and after each kill requires check to name the damage or pass, rebuild to make
# it pass, and every document of TEXTFILE to be found by each of its words.
#
#   scripts/crash-soak.sh [KILLS]     (default 1000; CI runs 20 as part of the tests)
#   BUILD_DIR=build-asan scripts/crash-soak.sh 1000 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
kills=${1:-1000}
shift || true
cmake -S "$root" -B "$build" -DFTINDEX_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target e2e_tests ftindex ftindex-tool >/dev/null
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
FTINDEX_KILL_TRIALS=$kills "$build/tests/e2e_tests" --gtest_filter='Kill.*' \
  --gtest_output="xml:$build/crash-soak.xml"
sed -n 's/.*property name="\(trials\|kills\|damaged\)" value="\([0-9]*\)".*/\1: \2/p' "$build/crash-soak.xml"
