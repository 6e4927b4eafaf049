// The content hash that DOCNAMES records of each document: a fast 64-bit hash of its bytes, for
// telling whether a file changed since it was inserted. Not cryptographic: anyone can make two
// texts of one hash; by chance two differ with a probability of about 2^-64.
//
// It is XXH64 with seed 0 (Yann Collet's xxHash, 64-bit variant), implemented here: four lanes of
// 8-byte words over each 32-byte stripe, then the tail and an avalanche. Its published values
// pin it down, e.g. contentHash("") is 0xEF46DB3751D8E999 and contentHash("123456789")
// 0x8CB841DB40E6AE83. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftindex {

uint64_t contentHash(const void* data, size_t n);

inline uint64_t contentHash(std::string_view bytes) { return contentHash(bytes.data(), bytes.size()); }

}  // namespace ftindex
