/*
 * Turns the engine's UTF-16 ranges into match objects counted in whole characters. The text is
 * converted and its character boundaries found once, at construction; indexing then builds a fresh
 * match each time from those shared tables.
 */
#include "Halvik/iOS/PlatformIOS/RegexMatchesIOS.h"

#include "Halvik/Util/UnicodeText.h"

namespace Halvik {

struct Regex::RegexMatchesIOS::Text {
    explicit Text(const std::string& utf8)
        : utf16(UnicodeText::fromUTF8(utf8)), boundaries(utf16)
    {
    }
    // Must stay declared before the boundaries, which are built from it.
    icu::UnicodeString utf16;
    UnicodeText::GraphemeBoundaries boundaries;
};

// The text is built from the member, not the parameter, which has been moved from by then; this
// relies on input_ being declared before text_.
Regex::RegexMatchesIOS::RegexMatchesIOS(std::string input, std::vector<Ranges> matches)
    : matches_(std::move(matches)), input_(std::move(input)), text_(std::make_unique<Text>(input_))
{
}

Regex::RegexMatchesIOS::~RegexMatchesIOS() = default;

std::shared_ptr<const RegexMatch> Regex::RegexMatchesIOS::operator[](int64_t index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // Each entry needs at least the whole-match range, since front() is read unchecked.
    const Ranges& ranges = matches_[size_t(index)];
    const auto& b = text_->boundaries;
    const int64_t matchStart = b.characterAtOrBefore(ranges.front().first);
    std::vector<std::shared_ptr<const RegexGroup>> groups;
    groups.reserve(ranges.size());
    for (const auto& [from, to] : ranges) {
        if (from < 0) {
            groups.push_back(std::make_shared<RegexGroupIOS>(matchStart, matchStart, std::string()));
            continue;
        }
        const int64_t start = b.characterAtOrBefore(from);
        const int64_t end = b.characterAtOrAfter(to);
        groups.push_back(std::make_shared<RegexGroupIOS>(
            start, end, UnicodeText::toUTF8(text_->utf16, b.offset(start), b.offset(end))));
    }
    // Refers to the group object, not the vector's slot, so moving the vector leaves it valid.
    const auto& whole = *groups.front();
    return std::make_shared<RegexMatchIOS>(whole.start(), whole.end(), whole.text(), std::move(groups));
}

bool Regex::RegexMatchesIOS::wholeStringMatches() const
{
    // Looks at the first match alone; a later, longer one does not count.
    const auto first = firstMatch();
    return first && first->start() == 0 && first->end() == text_->boundaries.count();
}

} // namespace Halvik
