/*
 * Maps each format to its name and back; names match exactly, so "Unicode" with a capital gives
 * none.
 */
#include "text/wordformat.h"

namespace ftindex {

std::string_view wordFormatName(WordFormat format) { return format == WordFormat::Unicode ? "unicode" : "letters"; }

std::optional<WordFormat> wordFormatNamed(std::string_view name) {
  if (name == "letters") return WordFormat::Letters;
  if (name == "unicode") return WordFormat::Unicode;
  return std::nullopt;
}

}  // namespace ftindex
