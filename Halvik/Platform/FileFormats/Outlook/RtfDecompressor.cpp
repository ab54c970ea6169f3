/*
 * Turns a compressed RTF body into plain RTF bytes from a 16-byte header and the body behind it.
 * decompressRtf checks the total size first, then the magic picks between copying the stored form
 * and decoding the LZFu form, whose CRC must match before a token is read. The decoder writes into
 * one linear buffer that begins with the initial dictionary, so early references can reach that
 * text, and cuts the dictionary off at the end. The dictionary and the CRC table are built on
 * first use and shared by later calls.
 */
#include "Halvik/Platform/FileFormats/Outlook/RtfDecompressor.h"

#include "Halvik/Platform/FileFormats/Outlook/DataStream.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/BaseError.h"

#include <array>
#include <cstring>
#include <string>

namespace Halvik {

namespace {

// References address this text by byte position, so changing even one space shifts what they copy.
constexpr const char* rtfPrebufText =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

constexpr std::size_t rtfWindow = 4096;

std::array<std::uint32_t, 256> rtfMakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

[[noreturn]] void rtfFail(const std::string& message)
{
    throw BaseError(message);
}

} // namespace

const ByteArray& RtfDecompressor::Prebuf()
{
    static const ByteArray prebuf = Platform::Factory().bytesFactory()->fromUTF8String(rtfPrebufText)->byteArray();
    return prebuf;
}

const std::uint32_t* RtfDecompressor::Crc32Table()
{
    static const std::array<std::uint32_t, 256> table = rtfMakeCrcTable();
    return table.data();
}

std::uint32_t RtfDecompressor::CalculateCrc32(const ByteArray& data, std::size_t start, std::size_t count)
{
    const std::uint32_t* table = Crc32Table();
    std::uint32_t crc = 0;
    const std::uint8_t* p = data.data() + start;
    for (std::size_t i = 0; i < count; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

ByteArray RtfDecompressor::decompressRtf(const ByteArray& data)
{
    if (data.size() < 16)
        rtfFail(invalidHeader);
    DataStream ds{ByteArray(data.begin(), data.begin() + 16)};
    const std::uint32_t compSize = ds.uint32At(0);
    const std::uint32_t rawSize = ds.uint32At(4);
    const std::uint32_t compType = ds.uint32At(8);
    const std::uint32_t crc = ds.uint32At(12);
    // compSize counts what follows its own four bytes: an input of 33 bytes, 17 of them body, must
    // say 29.
    if (std::uint64_t(compSize) != data.size() - 4)
        rtfFail(sizeMismatch);
    const std::size_t body = data.size() - 16;

    if (compType == uncompressedMagic) {
        if (rawSize > body)
            rtfFail(truncated);
        return ByteArray(data.begin() + 16, data.begin() + 16 + rawSize);
    }
    if (compType != compressedMagic)
        rtfFail(unknownTypePrefix + std::to_string(compType) + " )");

    if (CalculateCrc32(data, 16, body) != crc)
        rtfFail(crcFailed);
    if (std::uint64_t(rawSize) > 8 * std::uint64_t(body))
        rtfFail(truncated);

    const ByteArray& prebuf = Prebuf();
    const std::size_t start = prebuf.size();
    const std::size_t end = start + rawSize;
    ByteArray out(end, 0);
    std::memcpy(out.data(), prebuf.data(), start);
    std::uint8_t* buf = out.data();
    const std::uint8_t* in = data.data() + 16;
    std::size_t r = 0;
    std::size_t w = start;
    while (w < end) {
        if (r >= body)
            rtfFail(truncated);
        const unsigned control = in[r++];
        for (int bit = 0; bit < 8 && w < end; ++bit) {
            if (!(control & (1u << bit))) {
                if (r >= body)
                    rtfFail(truncated);
                buf[w++] = in[r++];
                continue;
            }
            if (body - r < 2)
                rtfFail(truncated);
            // High byte first, then 12 bits of offset and 4 of length: 0x0123 gives offset 18 and
            // length 3 + 2 = 5.
            const unsigned token = (unsigned(in[r]) << 8) | in[r + 1];
            r += 2;
            const std::size_t offset = token >> 4;
            std::size_t length = (token & 0xF) + 2;
            // offset is a place in a 4096-byte ring, mapped here to the linear buffer. With w =
            // 5000, offset 100 gives 4196, already written; offset 1000 gives 5096, not written
            // yet, so it means 1000, one window back. While w is still in the first window there
            // is nothing further back, and the reference fails.
            std::size_t source = (w / rtfWindow) * rtfWindow + offset;
            if (source >= w) {
                if (source < rtfWindow)
                    rtfFail(referenceOutOfRange);
                source -= rtfWindow;
            }
            // The last reference may reach past rawSize; clipping keeps the copy inside out.
            if (length > end - w)
                length = end - w;
            if (source + length <= w) {
                std::memcpy(buf + w, buf + source, length);
                w += length;
            } else {
                // Overlapping: the copy reads bytes it has just written.
                for (std::size_t k = 0; k < length; ++k)
                    buf[w++] = buf[source++];
            }
        }
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start));
    return out;
}

} // namespace Halvik
