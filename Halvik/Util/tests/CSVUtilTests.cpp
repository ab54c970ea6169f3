#include "Halvik/Util/CSVUtil.h"

#include <gtest/gtest.h>

using Halvik::CSVUtil;

TEST(CSVUtil, EscapeStringQuotesEveryField)
{
    const struct {
        std::optional<std::string> in;
        std::string out;
    } cases[] = {
        {"abc", "\"abc\""},
        {std::nullopt, "\"\""},
        {"", "\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"x,y", "\"x,y\""},
        {"one\r\ntwo", "\"one  two\""},
        {"a\nb\vc\fd\re\xC2\x85" "f\xE2\x80\xA8g\xE2\x80\xA9h", "\"a b c d e f g h\""},
        {"\xC3\xA9\"", "\"\xC3\xA9\"\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVUtil::escapeString(c.in), c.out) << c.in.value_or("(absent)");
    }
}

TEST(CSVUtil, LineWithStrings)
{
    EXPECT_EQ(CSVUtil::lineWithStrings({"a", "b"}), "\"a\",\"b\"\n");
    EXPECT_EQ(CSVUtil::lineWithStrings({}), "\n");
    EXPECT_EQ(CSVUtil::lineWithStrings({"", "say \"hi\", then\nleave"}), "\"\",\"say \"\"hi\"\", then leave\"\n");
}
