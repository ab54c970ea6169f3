// The generated records and enumerations, as the build generates them from
// the checked-in schema.

#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Generated/ServerModel/ExportType.h"
#include "Keldar/Generated/ServerModel/Icon.h"
#include "Keldar/Generated/ServerModel/IconSet.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

using namespace ServerModel;

TEST(ServerModelEnumerationTest, WireStringsAreExactAndCaseSensitive)
{
    const std::vector<std::pair<std::string, int>> iconSets{
        {"CUSTOM", 1}, {"RESOURCE", 2}, {"FONTAWESOME", 3}, {"FontAwesome", 0}, {"", 0}, {"custom", 0}};
    for (const auto& [text, value] : iconSets) {
        EXPECT_EQ(IconSetFromString(text), value) << text;
        if (value) {
            EXPECT_EQ(IconSetToString(static_cast<IconSet>(value)), text);
        }
    }
    const std::vector<std::pair<std::string, int>> exportTypes{
        {"pdf", 1}, {"csv", 2}, {"html", 3}, {"xls", 4}, {"custom", 5}, {"png", 6},
        {"jpeg", 7}, {"json", 8}, {"xml", 9}, {"PDF", 0}, {"JPEG", 0}};
    for (const auto& [text, value] : exportTypes)
        EXPECT_EQ(ExportTypeFromString(text), value) << text;
    EXPECT_EQ(IconSetToString(IconSet_None), "");
    EXPECT_EQ(IconSetToString(static_cast<IconSet>(7)), "");
}

TEST(ServerModelRecordTest, EnumerationPropertyReadsAndWritesWireStrings)
{
    auto icon = Icon::make(JsonWrapper::make(R"({"iconSet": "FONTAWESOME"})"));
    EXPECT_EQ(icon->getIconSet(), IconSet_FONTAWESOME);
    icon->setIconSet(static_cast<IconSet>(2));
    EXPECT_EQ(icon->getString("iconSet"), "RESOURCE");
    icon->setIconSet(IconSet_None);
    EXPECT_TRUE(icon->hasIconSet());
    EXPECT_EQ(icon->getString("iconSet"), "");
    EXPECT_EQ(Icon::make(JsonWrapper::make(R"({"iconSet": "FontAwesome"})"))->getIconSet(), 0);
}

TEST(ServerModelRecordTest, EntityHandleReadsTheServerShape)
{
    auto handle = EntityHandle::make(JsonWrapper::make(R"({"type": "com.velmor.zyr.model.ChannelNode", "id": 42})"));
    EXPECT_EQ(handle->getType(), "com.velmor.zyr.model.ChannelNode");
    EXPECT_EQ(handle->getId(), 42);
    auto noId = EntityHandle::make(JsonWrapper::make(R"({"type": "x", "id": null})"));
    EXPECT_EQ(noId->getId(), 0);
    EXPECT_FALSE(noId->hasId());
}

TEST(ServerModelRecordTest, RecordIsAViewOfItsObject)
{
    auto wrapper = JsonWrapper::make(R"({"name": "n", "extra": [1]})");
    auto icon = Icon::make(wrapper);
    icon->setUnicodeValue(0xf15b);
    icon->setPath("p");
    EXPECT_EQ(wrapper->getInt64_t("unicodeValue"), 0xf15b);
    EXPECT_NE(icon->toString().find("\"extra\""), std::string::npos);
    EXPECT_EQ(Icon::make()->toString(), "{}");
    EXPECT_EQ(icon->getName(), "n");
    EXPECT_EQ(icon->getClientString(), "");
    EXPECT_FALSE(icon->hasClientString());

    Icon copy(*icon); // records copy their object
    copy.setName("other");
    EXPECT_EQ(icon->getName(), "n");
}

TEST(ServerModelRecordTest, OneRecordSharedByEightWriters)
{
    auto handle = EntityHandle::make();
    constexpr int threads = 8;
    constexpr int writes = 500;
    std::latch start(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < writes; ++i) {
                handle->setType("writer-" + std::to_string(t));
                handle->setString("k" + std::to_string(t), std::to_string(i));
                (void)handle->getType();
                (void)handle->toString();
            }
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(handle->keyset().size(), static_cast<std::size_t>(threads + 1));
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(handle->getString("k" + std::to_string(t)), std::to_string(writes - 1));
}

} // namespace
