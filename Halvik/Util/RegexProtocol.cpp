/*
 * Implements the parts of the regex interfaces that need no engine: listing all matches and
 * replacing them through a callback. replaceMatches runs one search, then joins the callback's
 * texts with the pieces between matches. Match positions count characters rather than bytes, so a
 * cutter turns them into places in the text, by way of UTF-16 where bytes and characters may
 * differ.
 */
#include "Halvik/Util/RegexProtocol.h"

#include "Halvik/Util/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace Halvik {

namespace {
// Cuts one text at character positions. The characters are found once, so
// that a replacement over many matches stays linear in the text; plain
// ASCII without CR (CR LF is one character) is cut by bytes.
class CharacterCutter {
public:
    explicit CharacterCutter(const std::string& text)
        : text_(text)
    {
        // A CR forces the slow path even in ASCII text: "a\r\nb" has 4 bytes but 3 characters, so
        // byte offsets would cut in the wrong place.
        if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80 || c == '\r'; })) {
            utf16_ = UnicodeText::fromUTF8(text);
            boundaries_.emplace(utf16_);
        }
    }

    int64_t count() const { return boundaries_ ? boundaries_->count() : int64_t(text_.size()); }

    std::string cut(int64_t start, int64_t end) const
    {
        const int64_t n = count();
        const int64_t s = std::clamp<int64_t>(start, 0, n);
        // The end is clamped to at least the start, so a reversed range gives an empty string, not
        // a negative length.
        const int64_t e = std::clamp<int64_t>(end, s, n);
        if (!boundaries_) {
            return text_.substr(size_t(s), size_t(e - s));
        }
        return UnicodeText::toUTF8(utf16_, boundaries_->offset(s), boundaries_->offset(e));
    }

private:
    // Only a reference: the text must outlive the cutter and stay unchanged.
    const std::string& text_;
    icu::UnicodeString utf16_;
    std::optional<UnicodeText::GraphemeBoundaries> boundaries_;
};
} // namespace

std::vector<std::shared_ptr<const RegexMatch>> RegexMatches::asArray() const
{
    std::vector<std::shared_ptr<const RegexMatch>> all;
    // The count is read once, and the list keeps the order of the matches.
    const int64_t n = count();
    all.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        all.push_back((*this)[i]);
    }
    return all;
}

std::string RegexProtocol::replaceMatches(const std::string& input,
                                          const std::function<std::string(const RegexMatch&)>& replacer) const
{
    const auto matches = match(input);
    if (!matches->hasMatch()) {
        return input;
    }
    const CharacterCutter cutter(input);
    std::string result;
    int64_t position = 0;
    for (int64_t i = 0; i < matches->count(); ++i) {
        const auto m = (*matches)[i];
        if (!m) {
            continue;
        }
        // Touching matches have no text between them, so nothing is cut.
        if (m->start() > position) {
            result += cutter.cut(position, m->start());
        }
        // The replacer's text is inserted as it is; "$1" in it is not expanded, unlike in
        // replaceAll.
        result += replacer(*m);
        position = m->end();
    }
    // Adds the text after the last match, which is empty when that match ends the input.
    return result + cutter.cut(position, cutter.count());
}

} // namespace Halvik
