#include "Tarsik/StoredStandardParser.h"

#include <lucene++/DocumentsWriter.h>

#include <limits>
#include <utility>

namespace {

constexpr int32_t space = L' ';
constexpr int32_t colon = L':';

// The longest term the index holds (Lucene++ skips longer ones); the server
// never sends a longer field. Without a bound, a decompressed text of one
// endless field would be held whole.
std::size_t longestField()
{
    return static_cast<std::size_t>(Lucene::DocumentsWriter::MAX_TERM_LENGTH);
}

bool endsGroup(int32_t c)
{
    return c == space || c == Lucene::Reader::READER_EOF;
}

} // namespace

StoredStandardParser::StoredStandardParser(Lucene::ReaderPtr reader)
    : reader_(std::move(reader))
{
}

bool StoredStandardParser::isGroupEnded() const
{
    return groupEnded_;
}

void StoredStandardParser::endField(int32_t stop)
{
    groupEnded_ = endsGroup(stop);
}

Lucene::String StoredStandardParser::readString()
{
    if (groupEnded_) {
        BOOST_THROW_EXCEPTION(NotEnoughFields());
    }
    Lucene::String value;
    value.reserve(16);
    int32_t c = reader_->read();
    while (!endsGroup(c) && c != colon) {
        if (value.size() == longestField()) {
            BOOST_THROW_EXCEPTION(BadInput());
        }
        value.push_back(static_cast<wchar_t>(c));
        c = reader_->read();
    }
    endField(c);
    return value;
}

int32_t StoredStandardParser::readInteger(const boost::optional<int32_t>& defaultValue)
{
    if (groupEnded_) {
        BOOST_THROW_EXCEPTION(NotEnoughFields());
    }
    int32_t c = reader_->read();
    const bool negative = c == L'-';
    if (negative) {
        c = reader_->read();
    }
    // The magnitude is kept in 64 bits so that a digit run from the server
    // that leaves the 32-bit range is caught instead of overflowing.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    bool anyDigit = false;
    while (c >= L'0' && c <= L'9') {
        magnitude = magnitude * 10 + (c - L'0');
        if (magnitude > limit) {
            BOOST_THROW_EXCEPTION(BadInput());
        }
        anyDigit = true;
        c = reader_->read();
    }
    if (!endsGroup(c) && c != colon) {
        BOOST_THROW_EXCEPTION(BadInput());
    }
    endField(c);
    if (!anyDigit) {
        if (!defaultValue) {
            BOOST_THROW_EXCEPTION(EmptyNotAllowed());
        }
        return *defaultValue;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

void StoredStandardParser::skipToNextGroup()
{
    if (!groupEnded_) {
        std::size_t skipped = 0;
        int32_t c = reader_->read();
        while (!endsGroup(c)) {
            if (++skipped > longestField()) {
                BOOST_THROW_EXCEPTION(BadInput());
            }
            c = reader_->read();
        }
    }
    groupEnded_ = false;
}
