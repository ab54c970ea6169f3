#pragma once
// DataStream: a little-endian cursor over a byte array, the reader under the
// compound-file parser. Message files are hostile input, so every read is
// checked against the array: a read that would leave it throws
// DataStreamRangeError (which the parser catches; it never leaves the reader).

#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Halvik {

class DataStreamRangeError : public BaseError {
public:
    DataStreamRangeError() : BaseError(std::string("Read outside the data")) {}
};

class DataStream {
public:
    // The byte-order flags (the C library's LITTLE_ENDIAN and BIG_ENDIAN
    // are macros, hence the names).
    static constexpr bool littleEndian = true;
    static constexpr bool bigEndian = false;

    explicit DataStream(ByteArray bytes) : arrayBuffer(std::move(bytes)) {}

    void seek(std::int32_t to) { position = to; }
    std::int16_t readInt16();
    std::int32_t readInt32();
    std::uint32_t readUInt32();
    std::int64_t readInt64();
    ByteArray readUint8Array(std::int64_t length);
    // count 32-bit values from offset, without moving.
    std::vector<std::uint32_t> readInt32Array(std::int64_t offset, std::int64_t count) const;
    std::string readUTF8String(std::int64_t offset, std::int64_t length) const;
    // length UTF-16LE code units from offset, U+0000 trimmed at both ends.
    std::string readUCS2String(std::int64_t offset, std::int64_t length) const;

    // Unmoving little-endian reads at an offset, checked.
    std::uint16_t uint16At(std::int64_t offset) const;
    std::uint32_t uint32At(std::int64_t offset) const;
    std::uint64_t uint64At(std::int64_t offset) const;
    // Throws unless [offset, offset + length) lies inside the array.
    void check(std::int64_t offset, std::int64_t length) const;
    std::int64_t size() const { return static_cast<std::int64_t>(arrayBuffer.size()); }

    ByteArray arrayBuffer;
    bool endianness = littleEndian;
    std::int32_t position = 0;
};

// Strict UTF-8: invalid bytes give the empty text; U+0000 is trimmed at both ends.
std::string byteArrayToString(const ByteArray& bytes);
std::string byteArrayToString(const std::uint8_t* data, std::size_t size);
// Strict UTF-16LE to UTF-8: an unpaired surrogate gives the empty text, an
// odd last byte is dropped; U+0000 is trimmed at both ends.
std::string utf16LEToString(const std::uint8_t* data, std::size_t size);
// Appends one code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, std::uint32_t codePoint);

} // namespace Halvik
