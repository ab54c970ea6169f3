#include "TestSupport/Outlook/RtfCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace VelmorTest {

using Halvik::ByteArray;

namespace {

// The format's initial dictionary, typed out again here so that the writer
// does not borrow the reader's copy.
const char* const rtfcDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

constexpr std::size_t rtfcWindow = 4096;
constexpr int rtfcHashBits = 16;
constexpr int rtfcChainDepth = 24;

std::uint32_t rtfcHash(const std::uint8_t* p)
{
    const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - rtfcHashBits);
}

void rtfcPut32(ByteArray& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(std::uint8_t(v >> (8 * k)));
}

} // namespace

std::uint32_t RtfCompressor::crc(const std::uint8_t* data, std::size_t size)
{
    // zlib inverts before and after; the format does neither.
    return ~std::uint32_t(::crc32(0xFFFFFFFFul, data, uInt(size)));
}

ByteArray RtfCompressor::frame(std::uint32_t rawSize, std::uint32_t compType, const ByteArray& body, bool withCrc)
{
    ByteArray out;
    rtfcPut32(out, std::uint32_t(body.size() + 12));
    rtfcPut32(out, rawSize);
    rtfcPut32(out, compType);
    rtfcPut32(out, withCrc ? crc(body.data(), body.size()) : 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

ByteArray RtfCompressor::stored(const ByteArray& raw)
{
    return frame(std::uint32_t(raw.size()), 0x414C454D, raw, false);
}

ByteArray RtfCompressor::compress(const ByteArray& raw)
{
    const std::size_t start = std::strlen(rtfcDictionary);
    ByteArray buffer(rtfcDictionary, rtfcDictionary + start);
    buffer.insert(buffer.end(), raw.begin(), raw.end());
    const std::size_t end = buffer.size();

    std::vector<std::int64_t> head(std::size_t(1) << rtfcHashBits, -1);
    std::vector<std::int64_t> previous(rtfcWindow, -1);
    auto insert = [&](std::size_t at) {
        if (at + 2 >= end)
            return;
        const std::uint32_t h = rtfcHash(buffer.data() + at);
        previous[at % rtfcWindow] = head[h];
        head[h] = std::int64_t(at);
    };
    for (std::size_t at = 0; at < start; ++at)
        insert(at);

    ByteArray body;
    std::size_t control = 0;
    int tokens = 8;
    auto token = [&](bool reference) {
        if (tokens == 8) {
            control = body.size();
            body.push_back(0);
            tokens = 0;
        }
        if (reference)
            body[control] = std::uint8_t(body[control] | (1u << tokens));
        ++tokens;
    };

    std::size_t w = start;
    while (w < end) {
        std::size_t bestLength = 0, bestSource = 0;
        if (w + 2 < end) {
            std::int64_t candidate = head[rtfcHash(buffer.data() + w)];
            const std::size_t limit = std::min<std::size_t>(17, end - w);
            for (int depth = 0; depth < rtfcChainDepth && candidate >= 0; ++depth) {
                // Strictly inside the window: the slot at w - 4096 is the
                // one the end reference names.
                if (w - std::size_t(candidate) >= rtfcWindow)
                    break;
                std::size_t n = 0;
                while (n < limit && buffer[std::size_t(candidate) + n] == buffer[w + n])
                    ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestSource = std::size_t(candidate);
                    if (n == limit)
                        break;
                }
                const std::int64_t older = previous[std::size_t(candidate) % rtfcWindow];
                if (older >= candidate)
                    break;
                candidate = older;
            }
        }
        if (bestLength >= 2) {
            token(true);
            const unsigned packed = unsigned((bestSource % rtfcWindow) << 4) | unsigned(bestLength - 2);
            body.push_back(std::uint8_t(packed >> 8));
            body.push_back(std::uint8_t(packed & 0xFF));
            for (std::size_t k = 0; k < bestLength; ++k)
                insert(w + k);
            w += bestLength;
        } else {
            token(false);
            body.push_back(buffer[w]);
            insert(w);
            ++w;
        }
    }
    // The end reference: the current write offset.
    token(true);
    const unsigned packed = unsigned((w % rtfcWindow) << 4);
    body.push_back(std::uint8_t(packed >> 8));
    body.push_back(std::uint8_t(packed & 0xFF));
    return frame(std::uint32_t(raw.size()), 0x75465A4C, body, true);
}

} // namespace VelmorTest
