// A database's word format: what a word is and how its keys are ordered, chosen when the database
// is made and recorded in its parms (db/parms.h).
//
// - Letters: a word is a maximal run of the letters A-Z and a-z, lower-cased, and keys order by
//   their key value (btree/keyorder.h), so only about their first eight letters count. The only
//   format the console makes, and the one of every database made before formats were recorded.
// - Unicode: a word is a maximal run of letters, combining marks and digits, normalized and
//   folded (text/unicodewords.h), stored as UTF-8, and keys order by their bytes, so every
//   distinct word has a key of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ftindex {

enum class WordFormat : uint8_t { Letters, Unicode };

// The name parms holds and users type: "letters" or "unicode".
std::string_view wordFormatName(WordFormat format);

// The format named `name`, or none when no format has that name.
std::optional<WordFormat> wordFormatNamed(std::string_view name);

}  // namespace ftindex
