#pragma once
// Base64Util: Base64 over the platform's data (byte buffers) and strings
// (UTF-8 text), with a stricter decoder than base64_decode: blanks, tabs and
// line breaks are skipped, any other character outside the alphabet or a
// misplaced "=" makes the text invalid (absent). Pure functions.

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Base64Util {
public:
    using Data = std::vector<std::uint8_t>;

    Base64Util() = delete;

    // Absent for empty input.
    static boost::optional<std::string> encodeBase64FromNSData(const Data& data);
    static boost::optional<std::string> encodeBase64FromString(const std::string& text);
    // Empty text gives empty data.
    static boost::optional<Data> decodeBase64FromString(const std::string& text);
    // The decoded bytes up to the first zero byte, as UTF-8 text; absent
    // when they are not valid UTF-8.
    static boost::optional<std::string> decodeBase64FromStringAsString(const std::string& text);
};
