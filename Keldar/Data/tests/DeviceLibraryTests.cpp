// The device-library rows: read from a device-library object or a browse
// library, written back as the save's object; and the list's own rules
// that need no server (look-up, dirty state, order).

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/Library.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

// Covers single rows first, then a list of them that has no server behind it. The row tests build
// a row from JSON text or from a browse library, then compare its getters and its saved object
// with the input. The list tests feed rows in one at a time as fetch responses, end the fetch
// where order matters, and flip choices through the list callback to see when the list counts as
// changed.
DeviceLibrary deviceLibraryRowFrom(const std::string& text)
{
    return DeviceLibrary(JsonWrapper(text));
}

TEST(DeviceLibraryTest, AFetchedRowSavesAsExactlyItsSixKeysWithTheIdAsText)
{
    DeviceLibrary row = deviceLibraryRowFrom(R"({"name":"Legal","id":77,"description":"x","size":2048,"onDevice":true,)"
                                R"("forcedSync":false,"sharedBy":true,"sharedWith":false})");
    EXPECT_EQ(row.getDescription(), "x");
    EXPECT_EQ(row.getSize(), 2048);
    EXPECT_TRUE(row.isSizeKnown()) << "no \"sizeKnown\": known";
    EXPECT_TRUE(row.isOnDeviceInitialState());
    EXPECT_FALSE(row.isEditable());
    // One of the two flags is enough: sharedBy is true while sharedWith is false.
    EXPECT_TRUE(row.isShared());

    // This moves only the current choice. The initial state stays true until
    // setInitialStateToCurrentState copies the current one over it.
    row.setOnDevice(false);
    EXPECT_TRUE(row.isOnDeviceInitialState()) << "until the state is taken over";
    // Description and size are read but not written back, the number 77 becomes the text "77", and
    // onDevice carries the new choice rather than the initial one.
    EXPECT_EQ(JsonValue(row.getJsonWrapper()->getRawObjectCopy()),
              JsonValue::parse(R"({"name":"Legal","id":"77","onDevice":false,"forcedSync":false,"sharedBy":true,)"
                               R"("sharedWith":false})"));
    row.setInitialStateToCurrentState();
    EXPECT_FALSE(row.isOnDeviceInitialState());

    // The saved form read back: the id as text reads as 0.
    const DeviceLibrary again(*row.getJsonWrapper());
    EXPECT_EQ(again.getIden(), 0);
    EXPECT_EQ(again.getDescription(), "");
}

TEST(DeviceLibraryTest, MissingOrMistypedKeysGiveTheirDefaults)
{
    // A value of the wrong type counts as missing and is not converted: the text "77" gives id 0,
    // "no" leaves the size known, and neither 1 nor "yes" makes a row shared.
    const struct {
        const char* json;
        std::int64_t id;
        bool sizeKnown;
        bool shared;
    } cases[] = {
        {R"({"id": "77"})", 0, true, false},
        {R"({"id": 5, "sizeKnown": false})", 5, false, false},
        {R"({"sizeKnown": "no", "sharedWith": true})", 0, true, true},
        {R"({"sharedBy": 1, "sharedWith": "yes"})", 0, true, false},
    };
    for (const auto& c : cases) {
        const DeviceLibrary row = deviceLibraryRowFrom(c.json);
        EXPECT_EQ(row.getIden(), c.id) << c.json;
        EXPECT_EQ(row.isSizeKnown(), c.sizeKnown) << c.json;
        EXPECT_EQ(row.isShared(), c.shared) << c.json;
    }
}

TEST(DeviceLibraryTest, ARowFromABrowseLibraryTakesTheRawSizeAndTheEditRight)
{
    Library library(JsonWrapper(R"({"id": 9, "name": "Tax", "size": "2.0 KB", "rawSize": 2048, "onThisDevice": true,)"
                                R"( "sharedByCurrentUser": true, "allowNonOwnerToManage": true})")
                        .getRawObjectCopy());
    const DeviceLibrary row(library);
    EXPECT_EQ(row.getIden(), 9);
    EXPECT_EQ(row.getName(), "Tax");
    // The number comes from rawSize, since size holds the display text "2.0 KB" here.
    EXPECT_EQ(row.getSize(), 2048);
    EXPECT_TRUE(row.isOnDevice());
    EXPECT_TRUE(row.isOnDeviceInitialState());
    EXPECT_TRUE(row.isSharedBy());
    EXPECT_TRUE(row.isSizeKnown());
    EXPECT_TRUE(row.isEditable());
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// list.
class DeviceLibrariesWithoutServerTest : public ::testing::Test {
protected:
    // Delivers one row as a fetch response would. It does not end the fetch, so rows stay in
    // arrival order until libraryFetchFinished.
    void add(const std::string& json) { libraries->libraryFetchResponse(JsonWrapper(json)); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        libraries->withLibraryList([&](DeviceLibraries::LibraryList& list) {
            for (const DeviceLibraryPtr& row : list) {
                found.push_back(row->getName());
            }
        });
        return found;
    }

    // The data store pointer is null, so save and update find no server.
    const DeviceLibrariesPtr libraries = boost::make_shared<DeviceLibraries>(DataStorePtr());
};

TEST_F(DeviceLibrariesWithoutServerTest, RowsSortByUpperCaseNameShorterFirstAndTheFirstOfAnIdIsFound)
{
    add(R"({"name": "beta", "id": 1})");
    add(R"({"name": "Alpha", "id": 2, "description": "first"})");
    add(R"({"name": "alpha2", "id": 2})");
    add(R"({"name": "Zeta", "id": 3})");
    add(R"({"name": "\u00e9clair", "id": 4})");
    EXPECT_EQ(names(), (std::vector<std::string>{"beta", "Alpha", "alpha2", "Zeta", "\u00e9clair"}))
        << "server order until the fetch ends";
    // The sort happens here. ALPHA is a prefix of ALPHA2, so the shorter name goes first, and BETA
    // follows both.
    libraries->libraryFetchFinished();
    // Bytes compare unsigned: the UTF-8 lead byte sorts after every ASCII one.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "alpha2", "beta", "Zeta", "\u00e9clair"}));
    // Two rows carry id 2 and both stay in the list; "alpha2" has no description, so "first"
    // proves that "Alpha" was found.
    EXPECT_EQ(libraries->getDeviceLibrary(2)->getDescription(), "first");
    EXPECT_FALSE(libraries->getDeviceLibrary(99));
    EXPECT_EQ(libraries->getLibraryList(), libraries->getLibraryList()) << "the same list object";
}

TEST_F(DeviceLibrariesWithoutServerTest, ResetDiscardsTheChoicesAndNothingIsSentWithoutAServer)
{
    add(R"({"name": "a", "id": 1, "onDevice": false})");
    add(R"({"name": "b", "id": 2, "onDevice": true})");
    EXPECT_FALSE(libraries->isDirty());
    // Both choices are flipped against their fetched values, a to true and b to false, so each row
    // differs from its initial state.
    libraries->withLibraryList([](DeviceLibraries::LibraryList& list) {
        list[0]->setOnDevice(true);
        list[1]->setOnDevice(false);
    });
    EXPECT_TRUE(libraries->isDirty());

    // The capture has to exist before the two calls below, whose log lines are counted.
    VelmorTest::CoreLogCapture log;
    EXPECT_FALSE(libraries->saveLibraries());
    EXPECT_TRUE(libraries->isDirty()) << "nothing was sent";
    EXPECT_FALSE(libraries->updateLibraries());
    EXPECT_EQ(log.matching("Couldn't get a lock on the server -- aborting library save").size(), 1u);
    EXPECT_EQ(log.matching("Couldn't get a lock on the server -- aborting library get").size(), 1u);

    // Only the choices go back; the rows stay in the list.
    libraries->reset();
    EXPECT_FALSE(libraries->isDirty());
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

} // namespace
