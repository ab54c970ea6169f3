#pragma once
// RtfDecompressor: compressed RTF bodies (the LZFu form and the stored MELA
// form) back to the RTF text's bytes. The sizes in the input come from the
// message file, so the output is bounded before it is allocated: LZFu
// expands at most eight times (a control byte and eight two-byte references
// give 136 bytes from 17), MELA not at all.

#include "Halvik/Util/Bytes.h"

#include <cstdint>

namespace Halvik {

class RtfDecompressor {
public:
    RtfDecompressor() = delete;

    // The RAWSIZE bytes of the body; throws BaseError with one of the texts
    // below on any fault of the input.
    static ByteArray decompressRtf(const ByteArray& data);

    // The 207-byte initial dictionary.
    static const ByteArray& Prebuf();
    static const std::uint32_t* Crc32Table();
    // CRC-32 from 0 with no final inversion, over count bytes from start
    // (the caller keeps them inside data).
    static std::uint32_t CalculateCrc32(const ByteArray& data, std::size_t start, std::size_t count);

    static constexpr const char* invalidHeader = "Invalid compressed-RTF header";
    static constexpr const char* sizeMismatch = "Compressed-RTF data size mismatch";
    static constexpr const char* crcFailed = "Compressed-RTF CRC32 failed";
    static constexpr const char* truncated = "Compressed-RTF data truncated";
    static constexpr const char* referenceOutOfRange = "Compressed-RTF reference out of range";
    static constexpr const char* unknownTypePrefix = "Unknown compression type (magic number ";

    static constexpr std::uint32_t compressedMagic = 0x75465A4C;   // "LZFu"
    static constexpr std::uint32_t uncompressedMagic = 0x414C454D; // "MELA"
};

} // namespace Halvik
