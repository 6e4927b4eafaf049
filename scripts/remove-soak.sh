#!/usr/bin/env bash
# The kill test of updates and removals at length: kills ftindex-tool add --update --prune,
# remove and rebuild --compact with SIGKILL at many random moments while the files under them
# change, and after each requires the console's "x" to undo what was interrupted, check --deep to
# pass, no document that was complete to be lost and no removed document to come back.
#
#   scripts/remove-soak.sh [KILLS]     (default 200; the tests run 10)
#   BUILD_DIR=build-asan scripts/remove-soak.sh 200 -DFTINDEX_SANITIZE=ON   (sanitized)
set -euo pipefail
source "$(dirname "$0")/lib/soak.sh"
runs=${1:-200}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
status=0
run_soak FTINDEX_REMOVE_KILL_TRIALS "$runs" 'RemoveKill.*' remove-soak 'trials\|kills\|undone\|lost\|back' "$@" ||
  status=$?
passed=$(sed -n 's/.*property name="passed" value="\([0-9]*\)".*/\1/p' "$build/remove-soak.xml")
failed=$(sed -n 's/.*property name="failed" value="\([0-9]*\)".*/\1/p' "$build/remove-soak.xml")
echo "${passed:-0} passed, ${failed:-$runs} failed"
exit "$status"
