#pragma once
// The platform side of text: a platform string is a std::string holding
// valid UTF-8 (absent where the platform has none). These functions convert
// at that boundary: from the core's UTF-8 bytes (only up to the first zero
// byte, nothing when they are not UTF-8), to and from UTF-32 wide strings
// (wchar_t holds one code point here), and percent-escaping for URLs. Pure
// functions; any thread.

#include <boost/optional/optional.hpp>

#include <string>

namespace cppstring_additions {

// The bytes up to the first zero byte as a platform string; absent when
// they are not valid UTF-8.
boost::optional<std::string> stringWithstring(const std::string& utf8);
// The platform string's bytes up to its first zero byte; empty for none.
std::string getstring(const boost::optional<std::string>& platformString);

// Every code unit of the wide string, each a code point; absent when one is
// a surrogate or past U+10FFFF.
boost::optional<std::string> stringWithwstring(const std::wstring& wide);
// One code unit per code point; empty when the bytes are not valid UTF-8.
std::wstring getwstring(const std::string& platformString);

// RFC 3986 percent-encoding of everything but the unreserved characters
// (ASCII letters, digits, "-", ".", "_", "~"): "%" and two upper-case
// hexadecimal digits per byte of the UTF-8 form.
std::string urlEncoded(const std::string& platformString);

} // namespace cppstring_additions
