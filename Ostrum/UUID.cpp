#include "Ostrum/UUID.h"

#include "Ostrum/HexDigit.h"
#include "Ostrum/StringUtil.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace {

using Bytes = std::array<std::uint8_t, 16>;

std::string canonicalText(const std::uint8_t* bytes)
{
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += StringUtil::toHexString(bytes[i]);
    }
    return text;
}

// One read of the kernel's random source per draw: no shared state, so any
// thread may draw at any time.
Bytes randomVersion4()
{
    Bytes bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += std::size_t(n);
    }
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
    return bytes;
}

const boost::uuids::uuid& sessionNamespace()
{
    static const boost::uuids::uuid ns = [] {
        boost::uuids::uuid u{};
        const Bytes bytes = randomVersion4();
        std::copy(bytes.begin(), bytes.end(), u.begin());
        return u;
    }();
    return ns;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

UUID::UUID(std::string canonical)
    : text_(std::move(canonical))
{
}

UUID UUID::makeRandom()
{
    const Bytes bytes = randomVersion4();
    return UUID(canonicalText(bytes.data()));
}

UUID UUID::makeSessionNamed(const std::string& name)
{
    boost::uuids::name_generator_sha1 generator(sessionNamespace());
    const boost::uuids::uuid u = generator(name);
    return UUID(canonicalText(u.data));
}

UUID UUID::loadFromString(const std::string& text)
{
    Bytes bytes{};
    std::size_t i = 0;
    auto next = [&]() -> char {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            throw InvalidUUIDString();
        }
        return text[i++];
    };
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        if (b == 4 || b == 6 || b == 8 || b == 10) {
            if (next() != '-') {
                throw InvalidUUIDString();
            }
        }
        const int high = Zyr::hexDigitValue(next());
        const int low = Zyr::hexDigitValue(next());
        if (high < 0 || low < 0) {
            throw InvalidUUIDString();
        }
        bytes[b] = std::uint8_t(high * 16 + low);
    }
    return UUID(canonicalText(bytes.data()));
}

std::uint64_t UUID::to_uint64() const
{
    std::uint64_t halves[2] = {0, 0};
    std::size_t byte = 0;
    for (std::size_t i = 0; i + 1 < text_.size(); ++i) {
        if (text_[i] == '-') {
            continue;
        }
        const auto value = std::uint64_t(Zyr::hexDigitValue(text_[i]) * 16 + Zyr::hexDigitValue(text_[i + 1]));
        halves[byte / 8] |= value << (8 * (byte % 8));
        ++byte;
        ++i;
    }
    return halves[0] ^ halves[1];
}
