#pragma once
// Html: escapes the characters that are unsafe in HTML text and attribute
// values as decimal numeric character references. Pure; any thread.

#include <string>

namespace Halvik {

class Html {
public:
    Html() = delete;

    // Each of ! " $ % & ' + , < = > @ [ ] ` { } becomes "&#<code>;"; every
    // other character, including all non-ASCII ones, is copied.
    static std::string encode(const std::string& text);
    // The scalar's own UTF-8 text or its numeric character reference.
    static std::string escapingIfNeeded(char32_t scalar);
};

} // namespace Halvik
