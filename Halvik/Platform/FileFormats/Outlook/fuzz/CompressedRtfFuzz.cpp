// RtfDecompressor::decompressRtf. The first input byte picks the form: even
// bytes feed the rest unchanged; odd ones frame it (two bytes of RAWSIZE,
// then the body behind a correct COMPSIZE, "LZFu" or, with bit 1 set,
// "MELA", and the right CRC), so that mutations reach the decoder instead of
// stopping at the checks. Only the fixed error texts may leave it, and a
// decompression returns exactly RAWSIZE bytes.
#include "Halvik/Platform/FileFormats/Outlook/RtfDecompressor.h"
#include "Halvik/Util/BaseError.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Outlook/RtfCompressor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using Halvik::RtfDecompressor;

namespace {

// Aborts instead of throwing: the size check calls this inside the entry's try block, where an
// exception would land in the catch-all and be reported as something else.
[[noreturn]] void rtfFuzzFail(const char* what)
{
    std::fprintf(stderr, "CompressedRtf fuzz check failed: %s\n", what);
    std::abort();
}

bool rtfFuzzKnownMessage(const std::string& m)
{
    for (const char* fixed : {RtfDecompressor::invalidHeader, RtfDecompressor::sizeMismatch, RtfDecompressor::crcFailed,
                              RtfDecompressor::truncated, RtfDecompressor::referenceOutOfRange}) {
        if (m == fixed)
            return true;
    }
    const std::string prefix = RtfDecompressor::unknownTypePrefix;
    // This text has a variable part, so its shape is checked: the prefix, at least one character,
    // then a space and a closing parenthesis. The length test must come before the compare, whose
    // start would wrap around for a text under two characters.
    return m.rfind(prefix, 0) == 0 && m.size() > prefix.size() + 2 && m.compare(m.size() - 2, 2, " )") == 0;
}

std::string rtfFuzzText(std::size_t n)
{
    std::string text;
    // A line has 34 bytes while i % 13 is one digit, so n = 40 gives one line and the first 6
    // bytes of the next; n = 0 gives an empty text.
    for (int i = 0; text.size() < n; ++i)
        text += "{\\pard\\plain\\f0\\fs20 Line " + std::to_string(i % 13) + "\\par}\r\n";
    text.resize(n);
    return text;
}

std::string rtfFuzzFramedSeed(bool stored, const std::string& text)
{
    const Halvik::ByteArray raw(text.begin(), text.end());
    const Halvik::ByteArray full = stored ? VelmorTest::RtfCompressor::stored(raw) : VelmorTest::RtfCompressor::compress(raw);
    // 3 sets bit 0 (framed) and bit 1 (stored); 1 sets bit 0 alone. The size follows low byte
    // first, as the entry reads it: 5000 is 0x1388, so 0x88 and then 0x13.
    std::string seed(1, char(stored ? 3 : 1));
    seed += char(raw.size() & 0xFF);
    seed += char((raw.size() >> 8) & 0xFF);
    // The 16-byte header is dropped because the entry frames the body with a new one.
    seed.append(full.begin() + 16, full.end());
    return seed;
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    for (std::size_t n : {0u, 40u, 5000u, 20000u}) {
        const std::string text = rtfFuzzText(n);
        const Halvik::ByteArray raw(text.begin(), text.end());
        const Halvik::ByteArray compressed = VelmorTest::RtfCompressor::compress(raw);
        seeds.push_back(std::string(1, '\0') + std::string(compressed.begin(), compressed.end()));
        if (n <= 0xFFFF) {
            seeds.push_back(rtfFuzzFramedSeed(false, text));
            seeds.push_back(rtfFuzzFramedSeed(true, text));
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Halvik::ByteArray input;
    if (data[0] & 1) {
        if (size < 3)
            return 0;
        // RAWSIZE comes from the input and not from the body's length, so the two can disagree.
        const std::uint32_t rawSize = std::uint32_t(data[1]) | (std::uint32_t(data[2]) << 8);
        const Halvik::ByteArray body(data + 3, data + size);
        input = VelmorTest::RtfCompressor::frame(rawSize, (data[0] & 2) ? RtfDecompressor::uncompressedMagic
                                                                        : RtfDecompressor::compressedMagic,
                                                 body, true);
    } else {
        input.assign(data + 1, data + size);
    }
    try {
        const Halvik::ByteArray out = RtfDecompressor::decompressRtf(input);
        // These reads have to stay after the call: an unframed input may be shorter than eight
        // bytes, and they count on the decoder having thrown for it.
        const std::uint32_t rawSize = std::uint32_t(input[4]) | (std::uint32_t(input[5]) << 8) |
                                      (std::uint32_t(input[6]) << 16) | (std::uint32_t(input[7]) << 24);
        if (out.size() != rawSize)
            rtfFuzzFail("the output is not RAWSIZE bytes");
    } catch (const Halvik::BaseError& e) {
        if (!rtfFuzzKnownMessage(e.Message().value_or("")))
            rtfFuzzFail("an error with an unknown text");
    } catch (...) {
        rtfFuzzFail("an unexpected exception escaped");
    }
    return 0;
}
