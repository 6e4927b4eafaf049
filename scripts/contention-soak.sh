#!/usr/bin/env bash
# The contention test at length: random pairs of writers and readers (two consoles, a console and
# rebuild, check or query, two rebuilds, rebuild and query, check and query) started at the same
# moment on one database. Each program runs in turn or is refused with the in-use line and changes
# nothing, none reports damage, and check --deep passes with every word found after every trial.
#
#   scripts/contention-soak.sh [TRIALS]     (default 1000; CI runs 30 as part of the tests)
#   BUILD_DIR=build-asan scripts/contention-soak.sh 300 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
trials=${1:-1000}
shift || true
cmake -S "$root" -B "$build" -DFTINDEX_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target e2e_tests ftindex ftindex-tool >/dev/null
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
FTINDEX_CONTENTION_TRIALS=$trials "$build/tests/e2e_tests" --gtest_filter='Contention.*' \
  --gtest_output="xml:$build/contention-soak.xml"
sed -n 's/.*property name="\([^"]*\)" value="\([0-9]*\)".*/\1: \2/p' "$build/contention-soak.xml"
