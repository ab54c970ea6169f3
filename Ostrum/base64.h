#pragma once
// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks) for the
// core's byte strings. Decoding is lenient: it stops, without error, at the
// first "=" or character outside the alphabet. Re-entrant.

#include <cstdint>
#include <string>

std::string base64_encode(const unsigned char* bytes, std::uint32_t length);
std::string base64_encode(const std::string& bytes);
std::string base64_decode(const std::string& text);

// The value (0 to 63) of a character of the alphabet; -1 for any other.
int base64_value(unsigned char c);
