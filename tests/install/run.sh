#!/bin/sh
# Installs the build in BUILD_DIR into a fresh prefix and checks what landed there, then builds
# programs against the installed library as its users would and runs them: the consumer through
# find_package(ftindex), the example of examples/ through find_package and through pkg-config. A
# shared library must carry the SONAME libftindex.so.SOVERSION and export nothing of ftindex but
# the public interface.
#   run.sh CMAKE BUILD_DIR SOURCE_DIR CXX_COMPILER VERSION SOVERSION
set -eu
cmake=$1 build=$2 source=$3 cxx=$4 version=$5 soversion=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "$*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for f in bin/ftindex bin/ftindex-tool share/man/man1/ftindex.1 share/man/man1/ftindex-tool.1 \
         include/ftindex/index.h include/ftindex/version.h; do
  test -f "$prefix/$f" || fail "not installed: $f"
done
stray=$(cd "$prefix/include" && find . -type f ! -path './ftindex/*')
test -z "$stray" || fail "headers outside include/ftindex/: $stray"
pc=$(find "$prefix" -name ftindex.pc)
libdir=$(dirname "$(dirname "$pc")")
test -f "$libdir/cmake/ftindex/ftindexConfig.cmake" || fail "ftindex.pc is not beside the CMake package: $pc"

if [ -e "$libdir/libftindex.so" ]; then
  soname=$(readelf -d "$libdir/libftindex.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  test "$soname" = "libftindex.so.$soversion" || fail "SONAME '$soname', not libftindex.so.$soversion"
  internal=$(nm -DC --defined-only "$libdir/libftindex.so" | sed 's/^[0-9a-f]* . //' | grep '^ftindex::' |
             grep -v '^ftindex::\(Index\|Error\)::' || true)
  test -z "$internal" || fail "the library exports more than its public interface: $internal"
fi

# Each program runs on a database of its own in a directory that does not exist yet.
"$cmake" -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_PREFIX_PATH="$prefix" -DWANTED_VERSION="$version" >/dev/null
"$cmake" --build "$work/consumer" >/dev/null
mkdir "$work/consumer-db"
"$work/consumer/consumer" "$work/consumer-db"

printf 'Owls hunt mice at night; the fox hunts rabbits at dawn.\n' >"$work/owl.txt"
"$cmake" -S "$source/examples" -B "$work/example" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/example" >/dev/null
"$work/example/ftindex-example" "$work/example-db" "$work/owl.txt" >"$work/example.out"
diff "$source/tests/install/example.out" "$work/example.out" || fail "the example built with CMake answers otherwise"

flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs ftindex)
# shellcheck disable=SC2086  # the flags are words
"$cxx" -std=c++17 "$source/examples/example.cpp" $flags -o "$work/example-pc"
LD_LIBRARY_PATH=$libdir "$work/example-pc" "$work/example-pc-db" "$work/owl.txt" >"$work/example-pc.out"
diff "$source/tests/install/example.out" "$work/example-pc.out" || fail "the example built with pkg-config answers otherwise"
