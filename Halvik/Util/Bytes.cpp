/*
 * Search, comparison and checksum helpers written only against count() and at(), so they serve any
 * buffer implementation. contains() and containsIdenticalData() rest on startingIndexOf(), which
 * tries start positions in turn and lets sequenceMatches() compare the bytes. The helpers only
 * read both buffers.
 */
#include "Halvik/Util/Bytes.h"

#include <cstdio>

namespace Halvik {

bool Bytes::startsWith(const Bytes& other) const
{
    const auto n = other.count();
    if (count() < n) {
        return false;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (at(i) != other.at(i)) {
            return false;
        }
    }
    return true;
}

bool Bytes::endsWith(const Bytes& other) const
{
    const auto n = other.count();
    const auto m = count();
    if (m < n) {
        return false;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        if (at(m - n + i) != other.at(i)) {
            return false;
        }
    }
    return true;
}

std::optional<std::int64_t> Bytes::startingIndexOf(const Bytes& other) const
{
    const auto n = other.count();
    const auto m = count();
    if (n == 0 || m < n) {
        return std::nullopt;
    }
    const auto first = other.at(0);
    // The last start that leaves room for the other buffer is m - n: with m = 5 and n = 2 the
    // starts are 0 to 3.
    for (std::int64_t i = 0; i <= m - n; ++i) {
        if (at(i) == first && sequenceMatches(other, i, 0)) {
            return i;
        }
    }
    return std::nullopt;
}

bool Bytes::contains(const Bytes& other) const
{
    return startingIndexOf(other).has_value();
}

bool Bytes::sequenceMatches(const Bytes& other, std::int64_t offset, std::int64_t firstIndex) const
{
    const auto n = other.count();
    const auto m = count();
    for (auto k = firstIndex; k < n; ++k) {
        if (offset + k >= m || at(offset + k) != other.at(k)) {
            return false;
        }
    }
    return true;
}

bool Bytes::containsIdenticalData(const Bytes& other) const
{
    // With equal counts, position 0 is the only start that fits, so a match covers the whole
    // content.
    return count() == other.count() && contains(other);
}

std::string Bytes::calculateFletcher16Hex() const
{
    std::uint16_t sum1 = 0;
    std::uint16_t sum2 = 0;
    const auto m = count();
    for (std::int64_t i = 0; i < m; ++i) {
        if (auto b = at(i)) {
            sum1 = static_cast<std::uint16_t>((sum1 + *b) % 255);
            sum2 = static_cast<std::uint16_t>((sum2 + sum1) % 255);
        }
    }
    const unsigned f0 = sum1;
    const unsigned f1 = sum2;
    const unsigned c0 = 255 - ((f0 + f1) % 255);
    // Appending c0 and then c1 to the data brings both sums back to 0. The single byte 01 gives
    // sums 1 and 1, so c0 is 253, c1 is 1 and the text is "FD01".
    const unsigned c1 = 255 - ((f0 + c0) % 255);
    char text[5];
    std::snprintf(text, sizeof text, "%02X%02X", c0 & 0xFF, c1 & 0xFF);
    return text;
}

} // namespace Halvik
