#!/usr/bin/env bash
# The contention test at length: random pairs of writers and readers (two consoles, a console and
# rebuild, check or query, two rebuilds, rebuild and query, check and query) started at the same
# moment on one database. Each program runs in turn or is refused with the in-use line and changes
# nothing, none reports damage, and check --deep passes with every word found after every trial.
#
#   scripts/contention-soak.sh [TRIALS]     (default 1000; CI runs 30 as part of the tests)
#   BUILD_DIR=build-asan scripts/contention-soak.sh 300 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
source "$(dirname "$0")/lib/soak.sh"
trials=${1:-1000}
shift || true
run_soak FTINDEX_CONTENTION_TRIALS "$trials" 'Contention.*' contention-soak '[^"]*' "$@"
