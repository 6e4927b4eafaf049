#!/usr/bin/env bash
# The kill test of updates and removals at length: kills ftindex-tool add --update --prune,
# remove, rebuild and rebuild --compact with SIGKILL at many random moments while the files under
# them change, and removals from posting lists of 12,000 entries among add --update and rebuilds,
# each on one database whatever the kills leave; after each it requires the console's "x" to undo
# what was interrupted, check --deep to pass, no document that was complete to be lost and no
# removed document to come back.
#
#   scripts/remove-soak.sh [KILLS]     (default 200 of each; the tests run 10 and 6)
#   BUILD_DIR=build-asan scripts/remove-soak.sh 200 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
source "$(dirname "$0")/lib/soak.sh"
runs=${1:-200}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
status=0
export FTINDEX_LONG_LIST_KILL_TRIALS=$runs
run_soak FTINDEX_REMOVE_KILL_TRIALS "$runs" 'RemoveKill.*' remove-soak \
  'trials\|kills\|undone\|lost\|back\|long_list_[a-z]*' "$@" || status=$?
passed=$(sed -n 's/.*property name="passed" value="\([0-9]*\)".*/\1/p' "$build/remove-soak.xml")
failed=$(sed -n 's/.*property name="failed" value="\([0-9]*\)".*/\1/p' "$build/remove-soak.xml")
echo "${passed:-0} passed, ${failed:-$runs} failed (and long lists: see long_list_passed)"
exit "$status"
