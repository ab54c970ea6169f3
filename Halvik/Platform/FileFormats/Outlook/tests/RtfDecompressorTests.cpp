/*
 * Tests the RTF decompressor against a separate test compressor, and against frames built by hand
 * where a particular token or fault is needed. A frame is a 16-byte header, with the compressed
 * size at 0, the raw size at 4, the type at 8 and the CRC at 12, followed by the body. Many faulty
 * inputs start from a good frame with one header field overwritten, so the expected message can be
 * tied to one check. The sample text is deterministic, which keeps failures repeatable.
 */
#include "Halvik/Platform/FileFormats/Outlook/RtfDecompressor.h"
#include "Halvik/Util/BaseError.h"
#include "TestSupport/Outlook/RtfCompressor.h"
#include "TestSupport/ProcessMemory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using Halvik::ByteArray;
using Halvik::RtfDecompressor;
using VelmorTest::RtfCompressor;

namespace {

// RTF-like text with repeats near and far, so that references reach across
// 4096-byte windows.
ByteArray rtfSampleText(std::size_t n)
{
    std::string text;
    for (int line = 0; text.size() < n; ++line) {
        text += "{\\pard\\plain\\f0\\fs20 Line " + std::to_string(line % 37) + " of the body, ";
        text += std::string(std::size_t(line % 5), 'a' + char(line % 26));
        text += (line % 3 ? "\\par}\r\n" : "\\b bold\\b0\\par}\r\n");
    }
    // Cuts the last line so that the size is exactly n.
    text.resize(n);
    return ByteArray(text.begin(), text.end());
}

// Turns the outcome into text, so that an input which unexpectedly decodes shows up as a mismatch
// with "(no error)". Exceptions not derived from BaseError pass through and fail the test.
std::string rtfErrorOf(const ByteArray& input)
{
    try {
        RtfDecompressor::decompressRtf(input);
    } catch (const Halvik::BaseError& e) {
        return e.Message().value_or("(no message)");
    }
    return "(no error)";
}

// Overwrites four existing bytes in little-endian order, so at + 4 must not exceed the size.
// 0x44434241 becomes 41 42 43 44.
void rtfPut32(ByteArray& bytes, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}

} // namespace

TEST(RtfDecompressor, DictionaryIsTheFormatsText)
{
    const ByteArray& prebuf = RtfDecompressor::Prebuf();
    // References may point into this text before anything has been output, so a changed byte would
    // corrupt decoded bodies. Its length is also the first write position, which the handmade
    // tokens below rely on.
    ASSERT_EQ(prebuf.size(), 207u);
    const std::string text(prebuf.begin(), prebuf.end());
    EXPECT_EQ(text.substr(0, 20), "{\\rtf1\\ansi\\mac\\deff");
    EXPECT_EQ(text.substr(text.size() - 9), "\\u\\tab\\tx");
    EXPECT_NE(text.find("MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "),
              std::string::npos);
}

TEST(RtfDecompressor, CrcStartsFromZeroWithoutInversion)
{
    const std::string hello = "hello world";
    const ByteArray bytes(hello.begin(), hello.end());
    EXPECT_EQ(RtfDecompressor::CalculateCrc32(bytes, 0, bytes.size()), 0x66CDA069u);
    // zlib inverts the CRC on entry and on exit. Passing all ones makes its register start at
    // zero, and the outer complement undoes the final inversion.
    EXPECT_EQ(RtfDecompressor::CalculateCrc32(bytes, 0, bytes.size()),
              ~std::uint32_t(crc32(0xFFFFFFFFul, bytes.data(), uInt(bytes.size()))));
    // The arguments are offset and length, so this covers "world".
    EXPECT_EQ(RtfDecompressor::CalculateCrc32(bytes, 6, 5), RtfCompressor::crc(bytes.data() + 6, 5));
}

TEST(RtfDecompressor, CompressedBodiesRoundTrip)
{
    // Covers empty and single-byte input, sizes on both sides of the 4096-byte window, and 100000
    // bytes, which wrap around it more than twenty times.
    for (std::size_t size : {0u, 1u, 4000u, 4200u, 10000u, 100000u}) {
        SCOPED_TRACE(size);
        const ByteArray raw = rtfSampleText(size);
        const ByteArray compressed = RtfCompressor::compress(raw);
        // Shows that the compressor really emits references; a round trip of literals alone would
        // not exercise them. Tiny inputs are left out because the header outweighs them.
        if (size >= 4000) {
            EXPECT_LT(compressed.size(), raw.size() / 2);
        }
        EXPECT_EQ(RtfDecompressor::decompressRtf(compressed), raw);
    }
}

TEST(RtfDecompressor, OverlappingReferenceRepeatsTheByteBeforeIt)
{
    // A literal "x" at 207, then a 17-byte copy from 207 (one before the
    // write position): eighteen "x".
    const unsigned token = (207u << 4) | 15u;
    // Control bits are taken from the lowest up: 0x02 means a literal, then a reference. The token
    // is 0x0CFF, with the offset 207 in the upper twelve bits and the length less two in the lower
    // four, 15 + 2 = 17.
    const ByteArray body{0x02, 'x', std::uint8_t(token >> 8), std::uint8_t(token & 0xFF)};
    // The source runs into bytes this same copy is producing, so it must proceed byte by byte.
    EXPECT_EQ(RtfDecompressor::decompressRtf(RtfCompressor::frame(18, RtfDecompressor::compressedMagic, body, true)),
              ByteArray(18, 'x'));
    // A copy shortened by the buffer's end.
    EXPECT_EQ(RtfDecompressor::decompressRtf(RtfCompressor::frame(5, RtfDecompressor::compressedMagic, body, true)),
              ByteArray(5, 'x'));
}

TEST(RtfDecompressor, StoredBodiesComeBackUnchanged)
{
    const ByteArray raw = rtfSampleText(300);
    EXPECT_EQ(RtfDecompressor::decompressRtf(RtfCompressor::stored(raw)), raw);
    ByteArray wrongCrc = RtfCompressor::stored(raw);
    rtfPut32(wrongCrc, 12, 0x12345678);
    // The CRC is not checked for stored bodies, unlike compressed ones.
    EXPECT_EQ(RtfDecompressor::decompressRtf(wrongCrc), raw);
}

TEST(RtfDecompressor, FaultsFailWithTheirMessages)
{
    const ByteArray good = RtfCompressor::compress(rtfSampleText(5000));
    ByteArray flipped = good;
    flipped[12] ^= 0x10;
    ByteArray shortSize = good;
    // The size field does not count its own four bytes, so the right value is good.size() - 4 and
    // this is one less.
    rtfPut32(shortSize, 0, std::uint32_t(good.size() - 5));
    ByteArray countsHeader = good;
    rtfPut32(countsHeader, 0, std::uint32_t(good.size()));
    ByteArray abcd = good;
    rtfPut32(abcd, 8, 0x44434241);
    ByteArray zeroType = good;
    rtfPut32(zeroType, 8, 0);
    // A wrong CRC is found before the body is looked at (this one could not
    // be decoded either).
    ByteArray hugeAndFlipped = RtfCompressor::frame(0x7FFFFFFF, RtfDecompressor::compressedMagic, ByteArray(24, 0xFF), true);
    hugeAndFlipped[13] ^= 1;
    // Cut short: the header still consistent, the tokens end early.
    ByteArray cut(good.begin(), good.begin() + 100);
    // Drops the old header and frames the remaining 84 body bytes again with a matching size and
    // CRC, so that running out of tokens is the only fault left.
    cut = RtfCompressor::frame(5000, RtfDecompressor::compressedMagic, ByteArray(cut.begin() + 16, cut.end()), true);
    // A first reference to offset 300, past the write position 207 in the
    // first window: before the buffer's start.
    const unsigned token = (300u << 4) | 2u;
    // Control byte 0x01 makes the first item a reference, with token 0x12C2. In a 4096-byte
    // window, offset 300 seen from 207 lies 4003 bytes back, where only 207 exist.
    const ByteArray before = RtfCompressor::frame(
        10, RtfDecompressor::compressedMagic, ByteArray{0x01, std::uint8_t(token >> 8), std::uint8_t(token & 0xFF)}, true);
    const ByteArray storedShort = RtfCompressor::frame(100, RtfDecompressor::uncompressedMagic, ByteArray(99, 'a'), false);

    const struct {
        const char* name;
        ByteArray input;
        std::string message;
    } cases[] = {
        {"ten bytes", ByteArray(10, 0), "Invalid compressed-RTF header"},
        {"fifteen bytes", ByteArray(15, 0), "Invalid compressed-RTF header"},
        {"flipped CRC bit", flipped, "Compressed-RTF CRC32 failed"},
        {"CRC before the body", hugeAndFlipped, "Compressed-RTF CRC32 failed"},
        {"COMPSIZE one too small", shortSize, "Compressed-RTF data size mismatch"},
        {"COMPSIZE counting its own field", countsHeader, "Compressed-RTF data size mismatch"},
        {"COMPTYPE ABCD", abcd, "Unknown compression type (magic number 1145258561 )"},
        {"COMPTYPE 0", zeroType, "Unknown compression type (magic number 0 )"},
        {"tokens ending early", cut, "Compressed-RTF data truncated"},
        {"reference before the start", before, "Compressed-RTF reference out of range"},
        {"stored RAWSIZE past the data", storedShort, "Compressed-RTF data truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtfErrorOf(c.input), c.message);
    }
}

TEST(RtfDecompressor, HugeRawSizeFailsWithoutAllocating)
{
    // The header claims almost 2 GiB, yet 24 zero bytes hold three control bytes and 21 literals
    // before the data ends.
    const ByteArray input = RtfCompressor::frame(0x7FFFFFFF, RtfDecompressor::compressedMagic, ByteArray(24, 0), true);
    ASSERT_EQ(input.size(), 40u);
    // The peak only ever grows, so it has to be reset before the starting value is taken.
    VelmorTest::resetPeakResident();
    const long before = VelmorTest::peakResidentKiB();
    EXPECT_EQ(rtfErrorOf(input), "Compressed-RTF data truncated");
    EXPECT_EQ(rtfErrorOf(RtfCompressor::frame(0x7FFFFFFF, RtfDecompressor::uncompressedMagic, ByteArray(24, 0), false)),
              "Compressed-RTF data truncated");
    // The limit is 16 MiB expressed in KiB. Filling a buffer of the claimed size would add about
    // two million KiB.
    EXPECT_LT(VelmorTest::peakResidentKiB() - before, 16 * 1024);
}
