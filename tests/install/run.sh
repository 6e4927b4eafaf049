#!/bin/sh
# Installs the build in BUILD_DIR into a fresh prefix, checks what landed there, then builds and
# runs a small program against the installed package.
#   run.sh CMAKE BUILD_DIR SOURCE_DIR CXX_COMPILER
set -eu
cmake=$1 build=$2 source=$3 cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/ftindex bin/ftindex-tool share/man/man1/ftindex.1 share/man/man1/ftindex-tool.1 \
         include/ftindex/index.h; do
  test -f "$work/prefix/$f" || { echo "not installed: $f"; exit 1; }
done
stray=$(cd "$work/prefix/include" && find . -type f ! -path './ftindex/*')
test -z "$stray" || { echo "headers outside include/ftindex/: $stray"; exit 1; }

"$cmake" -S "$source/tests/install/consumer" -B "$work/build" -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
"$cmake" --build "$work/build" >/dev/null
mkdir "$work/db"
"$work/build/consumer" "$work/db"
