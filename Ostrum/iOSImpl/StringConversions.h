#pragma once
// The boundary between the core's UTF-8 byte strings and the platform's
// text. On this platform a platform string is a std::string that holds
// valid UTF-8; making one checks the bytes. Pure functions.

#include <boost/optional/optional.hpp>

#include <string>

// The bytes up to the first zero byte as a platform string; absent when they
// are not valid UTF-8 (overlong forms, surrogates and code points past
// U+10FFFF are invalid too).
boost::optional<std::string> toString(const std::string& utf8);
