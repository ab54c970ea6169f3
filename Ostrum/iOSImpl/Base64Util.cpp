#include "Ostrum/iOSImpl/Base64Util.h"

#include "Ostrum/base64.h"
#include "Ostrum/iOSImpl/StringConversions.h"

boost::optional<std::string> Base64Util::encodeBase64FromNSData(const Data& data)
{
    if (data.empty()) {
        return boost::none;
    }
    return toString(base64_encode(data.data(), std::uint32_t(data.size())));
}

boost::optional<std::string> Base64Util::encodeBase64FromString(const std::string& text)
{
    return encodeBase64FromNSData(Data(text.begin(), text.end()));
}

boost::optional<Base64Util::Data> Base64Util::decodeBase64FromString(const std::string& text)
{
    // One spare byte: the sextet that starts a byte writes it before the
    // next one completes it.
    Data buffer(text.size() + 1, 0);
    std::size_t i = 0;
    std::size_t j = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c == '=') {
            if (i % 4 == 1 && !(k + 1 < text.size() && text[k + 1] == '=')) {
                return boost::none;
            }
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            continue;
        }
        const int value = base64_value(c);
        if (value < 0) {
            return boost::none;
        }
        const auto v = static_cast<std::uint8_t>(value);
        switch (i % 4) {
        case 0:
            buffer[j] = std::uint8_t(v << 2);
            break;
        case 1:
            buffer[j] = std::uint8_t(buffer[j] + (v >> 4));
            ++j;
            buffer[j] = std::uint8_t((v & 0x0f) << 4);
            break;
        case 2:
            buffer[j] = std::uint8_t(buffer[j] + (v >> 2));
            ++j;
            buffer[j] = std::uint8_t((v & 0x03) << 6);
            break;
        default:
            buffer[j] = std::uint8_t(buffer[j] + v);
            ++j;
            break;
        }
        ++i;
    }
    buffer.resize(j);
    return buffer;
}

boost::optional<std::string> Base64Util::decodeBase64FromStringAsString(const std::string& text)
{
    const auto data = decodeBase64FromString(text);
    if (!data) {
        return boost::none;
    }
    // toString stops at the first zero byte.
    return toString(std::string(data->begin(), data->end()));
}
