#include "Halvik/Util/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Halvik::UnicodeText {

icu::UnicodeString fromUTF8(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string toUTF8(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    std::string out;
    if (end > start) {
        text.tempSubStringBetween(start, end).toUTF8String(out);
    }
    return out;
}

namespace {
// Making a break iterator loads rules; one per thread is reused.
icu::BreakIterator& characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) {
            throw std::runtime_error(std::string("ICU character break iterator: ") + u_errorName(status));
        }
        return it;
    }();
    return *iterator;
}
} // namespace

GraphemeBoundaries::GraphemeBoundaries(const icu::UnicodeString& text)
{
    offsets_.reserve(size_t(text.length()) + 1);
    if (text.isEmpty()) {
        offsets_.push_back(0);
        return;
    }
    icu::BreakIterator& it = characterIterator();
    it.setText(text);
    for (int32_t p = it.first(); p != icu::BreakIterator::DONE; p = it.next()) {
        offsets_.push_back(p);
    }
    // The iterator aliases its text; leave it on one that outlives the call.
    static const icu::UnicodeString emptyText;
    it.setText(emptyText);
}

int32_t GraphemeBoundaries::offset(int64_t i) const
{
    return offsets_[size_t(std::clamp<int64_t>(i, 0, count()))];
}

int64_t GraphemeBoundaries::characterAtOrBefore(int32_t utf16) const
{
    auto it = std::upper_bound(offsets_.begin(), offsets_.end(), utf16);
    return std::max<int64_t>(0, int64_t(it - offsets_.begin()) - 1);
}

int64_t GraphemeBoundaries::characterAtOrAfter(int32_t utf16) const
{
    auto it = std::lower_bound(offsets_.begin(), offsets_.end(), utf16);
    return std::min<int64_t>(int64_t(it - offsets_.begin()), count());
}

bool GraphemeBoundaries::isBoundary(int32_t utf16) const
{
    return std::binary_search(offsets_.begin(), offsets_.end(), utf16);
}

} // namespace Halvik::UnicodeText
