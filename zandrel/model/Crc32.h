#pragma once
// The CRC-32 of zlib (the polynomial of Ethernet and ZIP), the checksum the folder compare
// keeps for a file. Where the processor multiplies without carries (PCLMULQDQ), runs of 64 bytes
// and more are folded 64 bytes a step; the rest goes to zlib. Either way the value is zlib's.
#include <cstddef>
#include <cstdint>

/// The checksum of size more bytes at data, continuing crc (0 to begin), as zlib's crc32.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

/// Crc32Update with zlib alone, for the processors without carry-less multiplication and for
/// tests that compare both.
std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* data, std::size_t size);
