# What the soak scripts share: build the end-to-end tests and the two programs, then run one group
# of the tests at length and print the figures it records.
#
#   run_soak COUNT_VARIABLE COUNT GTEST_FILTER REPORT PROPERTIES [CMAKE_ARGS...]
#
# COUNT_VARIABLE=COUNT tells the tests how many trials to make; the figures are the numeric
# properties whose names match PROPERTIES (a sed pattern), read from $build/REPORT.xml.
run_soak() {
  local count_variable=$1 count=$2 filter=$3 report=$4 properties=$5
  shift 5
  local root build
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  build=${BUILD_DIR:-"$root/build"}
  cmake -S "$root" -B "$build" -DFTINDEX_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target e2e_tests ftindex ftindex-tool >/dev/null
  if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
  env "$count_variable=$count" "$build/tests/e2e_tests" --gtest_filter="$filter" \
    --gtest_output="xml:$build/$report.xml"
  sed -n "s/.*property name=\"\($properties\)\" value=\"\([0-9]*\)\".*/\1: \2/p" "$build/$report.xml"
}
