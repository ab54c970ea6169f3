// Runs the generated per-property cases: every property of every record of
// the schema, each checked three ways (see PropertyCases.h).

#include "Keldar/Generated/ServerModel/tests/PropertyCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using VelmorTest::serverModelPropertyCases;

TEST(ServerModelPropertyTest, EveryPropertyRoundTripsDefaultsAndTreatsNullAsAbsent)
{
    const auto& cases = serverModelPropertyCases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.roundTrip();
        c.mistyped();
        c.null();
    }
}

TEST(ServerModelPropertyTest, TheTableCoversTheRecordsOfTheSchema)
{
    std::set<std::string> records;
    for (const auto& c : serverModelPropertyCases())
        records.insert(c.name.substr(0, c.name.find('.')));
    for (const char* record : {"Link", "CreateLinkOptions", "FormLibraryDTO", "FormLibraryLinks", "FormSchema",
                               "FormCreationOptions", "UserDTO", "GroupDTO", "UserOrGroup",
                               "UserAndGroupSearchRequest", "UserAndGroupSearchResponse", "UserDatabase",
                               "LibraryFormsConfiguration", "LibraryDTO", "LibraryChannelNodeDTO", "LibraryShareDTO"})
        EXPECT_EQ(records.count(record), 1u) << record;
    const auto count = [&](const std::string& prefix) {
        return std::count_if(serverModelPropertyCases().begin(), serverModelPropertyCases().end(),
                             [&](const auto& c) { return c.name.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("LibraryDTO."), 34);
    EXPECT_EQ(count("LibraryFormsConfiguration."), 28);
}

} // namespace
