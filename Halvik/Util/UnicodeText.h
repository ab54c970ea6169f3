#pragma once
// Internal to the utility library: UTF-8 <-> ICU text conversion and the
// extended grapheme clusters ("characters") that text positions count.
// Include only from .cpp files; public headers stay free of ICU.

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Halvik::UnicodeText {

// Malformed UTF-8 sequences become U+FFFD.
icu::UnicodeString fromUTF8(std::string_view utf8);
std::string toUTF8(const icu::UnicodeString& text);
std::string toUTF8(const icu::UnicodeString& text, int32_t start, int32_t end);

// The character boundaries of one text, as UTF-16 offsets: boundary 0 is 0,
// boundary count() is the text's length. Built with a per-thread character
// break iterator, so any thread may make one; an instance is read-only.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(const icu::UnicodeString& text);

    int64_t count() const { return int64_t(offsets_.size()) - 1; }
    // UTF-16 offset of boundary i, i clamped into 0..count().
    int32_t offset(int64_t i) const;
    // The character that holds the UTF-16 offset (floor), and the first
    // boundary at or after it (ceiling); equal when the offset is a boundary.
    int64_t characterAtOrBefore(int32_t utf16) const;
    int64_t characterAtOrAfter(int32_t utf16) const;
    bool isBoundary(int32_t utf16) const;

private:
    std::vector<int32_t> offsets_;
};

} // namespace Halvik::UnicodeText
