#!/usr/bin/env bash
# The crash-recovery test at length: kills the console with SIGKILL at many random moments of a
# long insertion, and after each kill requires the next console to undo the interrupted insertion,
# check --deep to pass with no rebuild, and every document of TEXTFILE to be found by each of its
# words.
#
#   scripts/crash-soak.sh [KILLS]     (default 1000; CI runs 20 as part of the tests)
#   BUILD_DIR=build-asan scripts/crash-soak.sh 1000 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
source "$(dirname "$0")/lib/soak.sh"
kills=${1:-1000}
shift || true
run_soak FTINDEX_KILL_TRIALS "$kills" 'Kill.*' crash-soak 'trials\|kills\|undone' "$@"
