#pragma once
// Text codings of raw bytes shared by the byte buffers and their factory:
// hexadecimal, Base64 (RFC 4648, standard alphabet with padding) and the
// UTF-8 validity test. Pure functions; safe on any thread.

#include "Halvik/Util/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace Halvik::ByteCoding {

std::string hexEncode(const ByteArray& bytes);
// Absent for an odd length or a character that is not a hex digit.
std::optional<ByteArray> hexDecode(std::string_view text);

// lineLength 0 writes one line; otherwise CRLF after every lineLength
// characters, never after the last line.
std::string base64Encode(const ByteArray& bytes, std::size_t lineLength);
// Skips every character outside the alphabet (line breaks, blanks). Absent
// when the rest is not whole padded quadruples or has data after padding.
std::optional<ByteArray> base64Decode(std::string_view text);

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isValidUTF8(std::string_view text);

} // namespace Halvik::ByteCoding
