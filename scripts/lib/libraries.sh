# The Debian libraries the core is built on, for the scripts that build it: the text layer on ICU,
# the extract layer on zlib, libbz2, liblzma, libzstd and libxml2. Sourced by bash.
#
#   missingLibraries          # the -dev packages whose headers the compiler can't find, in $missing
#   installMissing PKG...     # as root with apt-get, installs $missing and the packages given

missingLibraries() {
  missing=()
  has() { echo "#include <$1>" | "${CXX:-c++}" ${2:-} -E -x c++ - >/dev/null 2>&1; }
  has unicode/uchar.h || missing+=(libicu-dev)
  has zlib.h || missing+=(zlib1g-dev)
  has bzlib.h || missing+=(libbz2-dev)
  has lzma.h || missing+=(liblzma-dev)
  has zstd.h || missing+=(libzstd-dev)
  has libxml/HTMLparser.h -I/usr/include/libxml2 || missing+=(libxml2-dev)
}

installMissing() {
  missing+=("$@")
  if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}
