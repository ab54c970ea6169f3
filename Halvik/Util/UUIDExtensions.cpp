#include "Halvik/Util/UUIDExtensions.h"

#include "Halvik/Util/HexDigit.h"

namespace Halvik::UUIDExtensions {

namespace {
bool isDash(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
} // namespace

std::string toString(const boost::uuids::uuid& uuid)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += digits[uuid.data[i] >> 4];
        out += digits[uuid.data[i] & 0xF];
    }
    return out;
}

std::optional<boost::uuids::uuid> fromString(const std::optional<std::string>& text)
{
    if (!text || text->size() != 36) {
        return std::nullopt;
    }
    boost::uuids::uuid uuid{};
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (isDash(i)) {
            if ((*text)[i++] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int high = hexDigitValue((*text)[i]);
        const int low = hexDigitValue((*text)[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        uuid.data[byte++] = uint8_t(high << 4 | low);
        i += 2;
    }
    return uuid;
}

} // namespace Halvik::UUIDExtensions
