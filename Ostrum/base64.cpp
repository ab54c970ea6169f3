#include "Ostrum/base64.h"

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

int base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

std::string base64_encode(const unsigned char* bytes, std::uint32_t length)
{
    std::string text;
    text.reserve((std::size_t(length) + 2) / 3 * 4);
    std::uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 0x3f];
        text += alphabet[(group >> 12) & 0x3f];
        text += alphabet[(group >> 6) & 0x3f];
        text += alphabet[group & 0x3f];
    }
    const std::uint32_t rest = length - i;
    if (rest == 1) {
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        text += alphabet[(group >> 18) & 0x3f];
        text += alphabet[(group >> 12) & 0x3f];
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        text += alphabet[(group >> 18) & 0x3f];
        text += alphabet[(group >> 12) & 0x3f];
        text += alphabet[(group >> 6) & 0x3f];
        text += '=';
    }
    return text;
}

std::string base64_encode(const std::string& bytes)
{
    return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), std::uint32_t(bytes.size()));
}

std::string base64_decode(const std::string& text)
{
    std::string bytes;
    std::uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int value = base64_value(c);
        if (value < 0) {
            break;
        }
        group = (group << 6) | std::uint32_t(value);
        if (++count == 4) {
            bytes += char((group >> 16) & 0xff);
            bytes += char((group >> 8) & 0xff);
            bytes += char(group & 0xff);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        bytes += char((group >> 4) & 0xff);
    } else if (count == 3) {
        bytes += char((group >> 10) & 0xff);
        bytes += char((group >> 2) & 0xff);
    }
    return bytes;
}
