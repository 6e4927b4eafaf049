#!/usr/bin/env bash
# Builds ftindex and ftindex-tool and starts the console in a working directory (default:
# ./data), writing a default "parms" of page size 256 and growth factor 1.5 there when it has none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/data"}
# The text layer is built on ICU: where its headers are missing, a root with apt-get installs them.
if ! echo '#include <unicode/uchar.h>' | "${CXX:-c++}" -E -x c++ - >/dev/null 2>&1 &&
   [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && apt-get install -y -qq libicu-dev >/dev/null
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target ftindex ftindex-tool -j"$(nproc)" >/dev/null
mkdir -p "$dir"
[ -e "$dir/parms" ] || echo "256 1.5" > "$dir/parms"
cd "$dir"
exec "$root/build/ftindex"
