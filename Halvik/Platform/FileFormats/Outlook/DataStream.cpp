/*
 * Reads little-endian numbers, byte runs and texts out of a byte array, and turns raw bytes into
 * UTF-8. The cursor reads take their offset from position and move it on, while the reads given an
 * offset leave it alone. Both kinds pass through check before touching the array. The text reads
 * then hand the checked range to the free converters, which refuse malformed input as a whole and
 * trim U+0000 at the ends.
 */
#include "Halvik/Platform/FileFormats/Outlook/DataStream.h"

#include "Halvik/iOS/PlatformIOS/ByteCoding.h"

#include <cstring>
#include <string_view>

namespace Halvik {

namespace {

std::string dataStreamTrimNul(std::string text)
{
    // Zeros between other characters stay: "\0a\0b\0" becomes "a\0b".
    const std::size_t first = text.find_first_not_of('\0');
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of('\0');
    return text.substr(first, last - first + 1);
}

} // namespace

void DataStream::check(std::int64_t offset, std::int64_t length) const
{
    // Comparing length with size() - offset avoids the sum offset + length, which could overflow.
    // With 10 bytes, offset 8 and length 4 fail because 4 > 2, while offset 10 with length 0
    // passes.
    if (offset < 0 || length < 0 || offset > size() || length > size() - offset)
        throw DataStreamRangeError();
}

std::uint16_t DataStream::uint16At(std::int64_t offset) const
{
    check(offset, 2);
    const std::uint8_t* p = arrayBuffer.data() + offset;
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t DataStream::uint32At(std::int64_t offset) const
{
    check(offset, 4);
    const std::uint8_t* p = arrayBuffer.data() + offset;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint64_t DataStream::uint64At(std::int64_t offset) const
{
    // Checks the full eight bytes first, so offset + 4 below is known to be in range.
    check(offset, 8);
    return std::uint64_t(uint32At(offset)) | (std::uint64_t(uint32At(offset + 4)) << 32);
}

std::int16_t DataStream::readInt16()
{
    // The read comes before the move, so a read that throws leaves position where it was.
    const auto v = std::int16_t(uint16At(position));
    position += 2;
    return v;
}

std::uint32_t DataStream::readUInt32()
{
    const std::uint32_t v = uint32At(position);
    position += 4;
    return v;
}

std::int32_t DataStream::readInt32()
{
    return std::int32_t(readUInt32());
}

std::int64_t DataStream::readInt64()
{
    const auto v = std::int64_t(uint64At(position));
    position += 8;
    return v;
}

ByteArray DataStream::readUint8Array(std::int64_t length)
{
    check(position, length);
    ByteArray out(arrayBuffer.begin() + position, arrayBuffer.begin() + position + length);
    position = std::int32_t(position + length);
    return out;
}

std::vector<std::uint32_t> DataStream::readInt32Array(std::int64_t offset, std::int64_t count) const
{
    // Bounding count by the array's size first keeps count * 4 from overflowing and stops a huge
    // count before the vector is allocated.
    if (count < 0 || count > size() / 4)
        throw DataStreamRangeError();
    check(offset, count * 4);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
    const std::uint8_t* p = arrayBuffer.data() + offset;
    for (std::size_t i = 0; i < out.size(); ++i, p += 4)
        out[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    return out;
}

std::string DataStream::readUTF8String(std::int64_t offset, std::int64_t length) const
{
    check(offset, length);
    return byteArrayToString(arrayBuffer.data() + offset, static_cast<std::size_t>(length));
}

std::string DataStream::readUCS2String(std::int64_t offset, std::int64_t length) const
{
    // length counts code units, not bytes; this bound keeps length * 2 from overflowing.
    if (length < 0 || length > size() / 2)
        throw DataStreamRangeError();
    check(offset, length * 2);
    return utf16LEToString(arrayBuffer.data() + offset, static_cast<std::size_t>(length * 2));
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three-byte form: U+20AC gives 0xE2, 0x82, 0xAC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string byteArrayToString(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!ByteCoding::isValidUTF8(text))
        return {};
    return dataStreamTrimNul(std::move(text));
}

std::string byteArrayToString(const ByteArray& bytes)
{
    return byteArrayToString(bytes.data(), bytes.size());
}

std::string utf16LEToString(const std::uint8_t* data, std::size_t size)
{
    const std::size_t units = size / 2;
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = data[2 * i] | (data[2 * i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units)
                return {};
            const std::uint32_t low = data[2 * i + 2] | (data[2 * i + 3] << 8);
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra ++i steps over the low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return {};
        }
        appendUtf8(out, u);
    }
    return dataStreamTrimNul(std::move(out));
}

} // namespace Halvik
