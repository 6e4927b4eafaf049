// CRC-32C (Castagnoli), the checksum of the records that ftindex keeps beside its files: a record
// whose bytes were torn or damaged is told from a whole one by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ftindex {

// The CRC-32C of the `n` bytes at `data`, continuing from `crc` (0 for a fresh start), so that
// crc32c(b, crc32c(a)) is the checksum of a followed by b. crc32c("123456789", 9) is 0xE3069283.
uint32_t crc32c(const void* data, size_t n, uint32_t crc = 0);

}  // namespace ftindex
