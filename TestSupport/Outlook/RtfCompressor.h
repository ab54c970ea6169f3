#pragma once
// RtfCompressor: compressed RTF bodies for tests, fuzz seeds and benchmarks.
// LZFu greedily, its matches found through a hash of the next three bytes
// (so that megabytes compress in seconds), with the end reference and a
// correct CRC (zlib's, independent of the reader's); and the stored MELA form.

#include "Halvik/Util/Bytes.h"

#include <cstdint>

namespace VelmorTest {

class RtfCompressor {
public:
    RtfCompressor() = delete;

    static Halvik::ByteArray compress(const Halvik::ByteArray& raw);
    static Halvik::ByteArray stored(const Halvik::ByteArray& raw);
    // The format's CRC-32 (from 0, no final inversion) through zlib.
    static std::uint32_t crc(const std::uint8_t* data, std::size_t size);
    // The 16-byte header before body bytes: COMPSIZE, RAWSIZE, COMPTYPE, CRC.
    static Halvik::ByteArray frame(std::uint32_t rawSize, std::uint32_t compType, const Halvik::ByteArray& body,
                                   bool withCrc);
};

} // namespace VelmorTest
