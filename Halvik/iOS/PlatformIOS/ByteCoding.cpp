#include "Halvik/iOS/PlatformIOS/ByteCoding.h"

#include "Halvik/Util/HexDigit.h"

#include <array>

namespace Halvik::ByteCoding {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> base64Values()
{
    std::array<int, 256> values{};
    for (auto& v : values) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(base64Alphabet[i])] = i;
    }
    return values;
}

} // namespace

std::string hexEncode(const ByteArray& bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(hexDigits[b >> 4]);
        out.push_back(hexDigits[b & 0x0F]);
    }
    return out;
}

std::optional<ByteArray> hexDecode(std::string_view text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    ByteArray out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::string base64Encode(const ByteArray& bytes, std::size_t lineLength)
{
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        encoded.push_back(base64Alphabet[v >> 18 & 63]);
        encoded.push_back(base64Alphabet[v >> 12 & 63]);
        encoded.push_back(base64Alphabet[v >> 6 & 63]);
        encoded.push_back(base64Alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const unsigned v = unsigned(bytes[i]) << 16 | (rest == 2 ? unsigned(bytes[i + 1]) << 8 : 0u);
        encoded.push_back(base64Alphabet[v >> 18 & 63]);
        encoded.push_back(base64Alphabet[v >> 12 & 63]);
        encoded.push_back(rest == 2 ? base64Alphabet[v >> 6 & 63] : '=');
        encoded.push_back('=');
    }
    if (lineLength == 0 || encoded.size() <= lineLength) {
        return encoded;
    }
    std::string wrapped;
    wrapped.reserve(encoded.size() + encoded.size() / lineLength * 2);
    for (std::size_t pos = 0; pos < encoded.size(); pos += lineLength) {
        if (pos > 0) {
            wrapped += "\r\n";
        }
        wrapped.append(encoded, pos, lineLength);
    }
    return wrapped;
}

std::optional<ByteArray> base64Decode(std::string_view text)
{
    static constexpr auto values = base64Values();
    ByteArray out;
    out.reserve(text.size() / 4 * 3);
    unsigned quad[4];
    int filled = 0;
    int padding = 0;
    for (char c : text) {
        if (c == '=') {
            if (filled < 2 || filled + padding >= 4) {
                return std::nullopt;
            }
            ++padding;
            if (filled + padding == 4) {
                out.push_back(static_cast<std::uint8_t>(quad[0] << 2 | quad[1] >> 4));
                if (filled == 3) {
                    out.push_back(static_cast<std::uint8_t>((quad[1] & 15) << 4 | quad[2] >> 2));
                }
            }
            continue;
        }
        const int v = values[static_cast<unsigned char>(c)];
        if (v < 0) {
            continue;
        }
        if (padding > 0) {
            return std::nullopt; // data after the padding
        }
        quad[filled++] = static_cast<unsigned>(v);
        if (filled == 4) {
            out.push_back(static_cast<std::uint8_t>(quad[0] << 2 | quad[1] >> 4));
            out.push_back(static_cast<std::uint8_t>((quad[1] & 15) << 4 | quad[2] >> 2));
            out.push_back(static_cast<std::uint8_t>((quad[2] & 3) << 6 | quad[3]));
            filled = 0;
        }
    }
    if (padding > 0 ? filled + padding != 4 : filled != 0) {
        return std::nullopt;
    }
    return out;
}

bool isValidUTF8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += len;
    }
    return true;
}

} // namespace Halvik::ByteCoding
