#!/usr/bin/env bash
# The torn-read test at length: random pairs and triples of writers (a console's i, add, remove,
# rebuild) and readers (a console's s, S and P, query --keys, a ranked query, stats) started at the
# same moment on one database. Every answer of a reader must be that of the database after some
# prefix of each writer's documents, a console's answers in an order that never goes back; after
# every trial the database holds every writer's documents and check --deep passes.
#
#   scripts/tornread-soak.sh [TRIALS]     (default 1000; CI runs 20 as part of the tests)
#   BUILD_DIR=build-asan scripts/tornread-soak.sh 300 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
source "$(dirname "$0")/lib/soak.sh"
trials=${1:-1000}
shift || true
run_soak FTINDEX_TORNREAD_TRIALS "$trials" 'TornRead.*' tornread-soak 'trials\|pairs\|triples\|readers\|intermediate\|failures' "$@"
