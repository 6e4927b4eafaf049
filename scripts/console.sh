#!/usr/bin/env bash
# Builds ftindex and ftindex-tool and starts the console in a working directory (default:
# ./data), writing a default "parms" of page size 256 and growth factor 1.5 there when it has none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/data"}
# The text layer is built on ICU, the extract layer on zlib, libbz2, liblzma, libzstd and libxml2: where
# their headers are missing, a root with apt-get installs them.
missing=()
has() { echo "#include <$1>" | "${CXX:-c++}" -E -x c++ - >/dev/null 2>&1; }
has unicode/uchar.h || missing+=(libicu-dev)
has zlib.h || missing+=(zlib1g-dev)
has bzlib.h || missing+=(libbz2-dev)
has lzma.h || missing+=(liblzma-dev)
has zstd.h || missing+=(libzstd-dev)
echo "#include <libxml/HTMLparser.h>" | "${CXX:-c++}" -I/usr/include/libxml2 -E -x c++ - >/dev/null 2>&1 ||
  missing+=(libxml2-dev)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target ftindex ftindex-tool -j"$(nproc)" >/dev/null
mkdir -p "$dir"
[ -e "$dir/parms" ] || echo "256 1.5" > "$dir/parms"
cd "$dir"
exec "$root/build/ftindex"
