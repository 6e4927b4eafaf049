#!/bin/sh
# A project that builds ftindex within itself (tests/install/subproject, add_subdirectory), where
# GoogleTest can't be found and warnings are not asked to be errors: ftindex's tests are left out,
# no file is compiled with -Werror, and the project's program links the library and runs. Then
# ftindex alone without GoogleTest: it configures all the same, and warns that those tests are
# not built.
#   subproject.sh CMAKE SOURCE_DIR CXX_COMPILER
set -eu
cmake=$1 source=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

"$cmake" -S "$source/tests/install/subproject" -B "$work/build" -DCMAKE_CXX_COMPILER="$cxx" \
         -DFTINDEX_SOURCE_DIR="$source" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
! grep -q -- -Werror "$work/build/compile_commands.json" || fail "files of the subproject are compiled with -Werror"
test ! -e "$work/build/ftindex/tests" || fail "ftindex's tests are built in a project that adds it"
"$cmake" --build "$work/build" --target consumer -j4 >/dev/null
mkdir "$work/db"
"$work/build/consumer" "$work/db"

"$cmake" -S "$source" -B "$work/alone" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
         >/dev/null 2>"$work/alone.err" || { cat "$work/alone.err"; fail "ftindex does not configure without GoogleTest"; }
grep -q "GoogleTest not found" "$work/alone.err" || fail "no warning that the GoogleTest tests are not built"
