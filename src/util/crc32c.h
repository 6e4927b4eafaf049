// CRC-32C (Castagnoli, polynomial 0x1EDC6F41, reflected 0x82F63B78), the checksum of each record
// of DOCNAMES and DOCWORDS and of the journal's header. Computed by the processor's instruction
// where it has one (SSE 4.2 on x86-64, asked once at the first call), which checks the DOCNAMES
// of 64,000 documents in a fraction of a millisecond, and in software elsewhere, eight bytes a
// step from constant tables ("slicing by 8"). The result is the same either way and on every
// machine: crc32c("123456789") is 0xE3069283. Pure: no I/O.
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

// crc32cExtend computed in software whatever the processor has: for processors without the
// instruction, and to check the two against each other.
uint32_t crc32cExtendInSoftware(uint32_t crc, const void* data, size_t n);

inline uint32_t crc32c(std::string_view bytes) { return crc32c(bytes.data(), bytes.size()); }

}  // namespace ftindex
