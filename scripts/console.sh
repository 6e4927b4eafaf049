#!/usr/bin/env bash
# Builds ftindex and ftindex-tool and starts the console in a working directory (default:
# ./data), writing a default "parms" of page size 256 and growth factor 1.5 there when it has none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/data"}
# Where the headers of the libraries the core is built on are missing, a root with apt-get installs
# them.
source "$root/scripts/lib/libraries.sh"
missingLibraries
installMissing
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target ftindex ftindex-tool -j"$(nproc)" >/dev/null
mkdir -p "$dir"
[ -e "$dir/parms" ] || echo "256 1.5" > "$dir/parms"
cd "$dir"
exec "$root/build/ftindex"
