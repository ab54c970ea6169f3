#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/tests/ArchiveTokens.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CheckedArchiveRecord {
    std::vector<int> numbers;
    std::deque<std::string> names;
    template <class Archive>
    void serialize(Archive& archive, const unsigned int)
    {
        archive & numbers;
        archive & names;
    }
};

std::string checkedArchiveWrite(const CheckedArchiveRecord& record)
{
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        archive << record;
    }
    return out.str();
}

CheckedArchiveRecord checkedArchiveRead(const std::string& text)
{
    std::istringstream in(text);
    CheckedTextIArchive archive(in);
    CheckedArchiveRecord record;
    archive >> record;
    return record;
}

} // namespace

// A collection's stated count is checked against the bytes that follow it
// before the collection is sized, so a damaged count fails at once instead
// of allocating gigabytes.
TEST(CheckedTextIArchiveTest, CollectionCountsBeyondTheFileAreRefusedBeforeAnyAllocation)
{
    const std::string written = checkedArchiveWrite({{7, 8, 9}, {"a", "bc"}});
    const CheckedArchiveRecord back = checkedArchiveRead(written);
    EXPECT_EQ((std::vector<int>{7, 8, 9}), back.numbers);
    EXPECT_EQ((std::deque<std::string>{"a", "bc"}), back.names);

    // Tokens: 0-2 the header, 3-4 the record's tracking and version, 5 the
    // numbers' count, 6 their item version, 12 the names' count.
    ASSERT_EQ("22 serialization::archive 18 0 0 3 0 7 8 9 0 0 2 0 1 a 2 bc\n", written);
    const struct {
        const char* shape;
        std::size_t token;
        const char* value;
    } cases[] = {
        {"a vector of 2^62 numbers", 5, "4611686018427387904"},
        {"a deque of 2^40 names", 12, "1099511627776"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_THROW(checkedArchiveRead(ArchiveTokens::withToken(written, c.token, c.value)),
                     boost::archive::archive_exception);
    }
}
