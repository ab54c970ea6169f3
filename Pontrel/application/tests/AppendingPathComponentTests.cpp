#include "Pontrel/application/AppendingPathComponent.h"

#include <gtest/gtest.h>

namespace {

TEST(BridgePathJoining, OneSlashBetweenTheTrimmedParts)
{
    struct Case {
        const char* base;
        const char* component;
        const char* joined;
    };
    const Case cases[] = {
        {"Library", " Q3 ", "Library/Q3"},     {"Team/", "Plans", "Team/Plans"},
        {"\tReports\n", "2024", "Reports/2024"}, {" \n ", "Inbox", "Inbox"},
        {"Shared", "", "Shared/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pontrel::appendingPathComponent(c.base, c.component), c.joined)
            << "'" << c.base << "' + '" << c.component << "'";
    }
}

} // namespace
