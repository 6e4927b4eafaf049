// CRC-32C (Castagnoli, polynomial 0x1EDC6F41, reflected 0x82F63B78), the checksum of each record
// of DOCNAMES. Computed in software, eight bytes a step from constant tables ("slicing by 8"), so
// the result is the same on every machine: crc32c("123456789") is 0xE3069283. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftindex {

// The CRC-32C of the `n` bytes at `data` (initial value and final xor 0xFFFFFFFF, as usual).
uint32_t crc32c(const void* data, size_t n);

// The CRC-32C that the bytes of `data` extend `crc` (a crc32c of earlier bytes) to: extending
// crc32c(a) by b gives crc32c(a + b).
uint32_t crc32cExtend(uint32_t crc, const void* data, size_t n);

inline uint32_t crc32c(std::string_view bytes) { return crc32c(bytes.data(), bytes.size()); }

}  // namespace ftindex
