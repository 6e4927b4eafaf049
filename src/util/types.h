// The scalar types of the database files and their sentinels, which every layer shares.
#pragma once

#include <cstdint>

namespace ftindex {

using PAGENO = int32_t;       // page number in B-TREE_FILE, counting from 1
using POSTINGSPTR = int32_t;  // byte offset of a posting block in POSTINGSFILE
using TEXTPTR = int32_t;      // byte offset of a document's TAG in TEXTFILE: the document's identity
using KEYLEN = int32_t;
using NUMKEYS = int32_t;
using NUMBYTES = int32_t;
using NUMPTRS = int32_t;

inline constexpr PAGENO NONEXTLEAF = -3;       // end of the leaf chain
inline constexpr POSTINGSPTR KEYNOTFOUND = -2;  // a lookup that found nothing
inline constexpr int32_t EmptyList = -1;        // empty free list, end of a free chain
inline constexpr unsigned char TAG = 22;        // opens every document in TEXTFILE
inline constexpr int MAXWORDSIZE = 100;         // longest key, word or command token
inline constexpr int NUMCLASSES = 100;          // posting block size classes
inline constexpr int64_t kMaxFileOffset = INT32_MAX;  // offsets are 32-bit: no file grows past this

inline constexpr const char* POSTINGSFILE = "POSTINGSFILE";
inline constexpr const char* BTREEFILE = "B-TREE_FILE";
inline constexpr const char* TEXTFILE = "TEXTFILE";

}  // namespace ftindex
