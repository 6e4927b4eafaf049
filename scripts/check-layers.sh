#!/usr/bin/env bash
# Checks every include of the layers' own code (tests and fuzz targets beside it may look anywhere)
# against src/layers.txt, prints the include graph between folders, and fails on an include the
# table does not allow, on a path that climbs out of a folder ("../"), or on a table that is not
# in order (a layer may use only layers listed above it, which keeps the graph free of cycles); and
# on ICU's headers (<unicode/...>) anywhere but in the text layer, or the compression libraries'
# (zlib, libbz2, liblzma, libzstd) and libxml2's anywhere but in the extract layer, the two folders
# of the core that may depend on more than the standard library and POSIX.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A uses sees
order=()
failed=0
while IFS= read -r line; do
  [[ $line =~ ^([a-z]+):(.*)$ ]] || continue
  layer=${BASH_REMATCH[1]}
  uses[$layer]=${BASH_REMATCH[2]}
  visible=" $layer "
  for used in ${uses[$layer]}; do
    if [[ -z ${sees[$used]+set} ]]; then
      echo "src/layers.txt: $layer uses $used, which is not listed above it"
      failed=1
      continue
    fi
    visible+="${sees[$used]} "
  done
  sees[$layer]=$visible
  order+=("$layer")
done < src/layers.txt

folder_of() { [[ $1 == tools ]] && echo tools/ftindex-tool || echo "src/$1"; }

echo "Includes between folders (layer -> folders it includes):"
for layer in "${order[@]}"; do
  folder=$(folder_of "$layer")
  targets=()
  while IFS=: read -r file _ include; do
    if [[ $include == ../* ]]; then
      echo "  $file: \"$include\" climbs out of its folder"
      failed=1
      continue
    fi
    target=${include%%/*}
    [[ $include == */* && -d src/$target ]] || continue
    [[ $target == "$layer" ]] && continue
    targets+=("$target")
    if [[ ${sees[$layer]} != *" $target "* ]]; then
      echo "  $file: includes \"$include\", but $layer may not use $target"
      failed=1
    fi
  done < <(grep -HnoE '^#include "[^"]+"' "$folder"/*.h "$folder"/*.cpp 2>/dev/null |
           grep -vE '_(test|fuzz)\.cpp:' | sed -E 's/:#include "([^"]+)"$/:\1/')
  graph=$(printf '%s\n' "${targets[@]}" | sed '/^$/d' | sort -u | paste -sd' ')
  printf '  %-9s -> %s\n' "$layer" "${graph:-(nothing)}"
done

while IFS= read -r found; do
  echo "  $found: ICU belongs to src/text alone"
  failed=1
done < <(grep -HnE '^#include <unicode/' src/*/*.h src/*/*.cpp include/ftindex/*.h tools/ftindex-tool/*.h \
           tools/ftindex-tool/*.cpp 2>/dev/null | grep -v '^src/text/' | cut -d: -f1,2)

while IFS= read -r found; do
  echo "  $found: the compression libraries and libxml2 belong to src/extract alone"
  failed=1
done < <(grep -HnE '^#include <((zlib|bzlib|lzma|zstd|zstd_errors)\.h|libxml/)' src/*/*.h src/*/*.cpp include/ftindex/*.h \
           tools/ftindex-tool/*.h tools/ftindex-tool/*.cpp 2>/dev/null | grep -v '^src/extract/' | cut -d: -f1,2)

if ((failed)); then
  echo "check-layers: includes against src/layers.txt"
  exit 1
fi
echo "check-layers: every include follows src/layers.txt"
