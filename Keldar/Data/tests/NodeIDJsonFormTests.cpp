#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

ServerModel::EntityHandlePtr handleOf(const NodeIDPtr& id)
{
    return static_cast<ServerModel::EntityHandlePtr>(*id);
}

} // namespace

TEST(NodeIDJsonForm, BrowseTypesWriteTheirPlainTypes)
{
    struct Case {
        NodeIDPtr id;
        const char* json;
        const char* readBack;
    };
    const Case cases[] = {
        {NodeID::make(NodeClasses::BrowseLibrary, 9), R"({"id":9,"type":"com.velmor.zyr.client.Library"})", "Library-9"},
        {NodeID::make(NodeClasses::BrowseChannelNode, 3), R"({"id":3,"type":"com.velmor.zyr.model.ChannelNode"})",
         "ChannelNode-3"},
        {NodeID::makeFormInstanceNodeID(-1), R"({"id":-1,"type":"com.velmor.zyr.client.FormInstance"})",
         "FormInstance-18446744073709551615"},
        {NodeID::makeChannelNodeID(std::numeric_limits<std::int64_t>::min()),
         R"({"id":-9223372036854775808,"type":"com.velmor.zyr.model.ChannelNode"})", "ChannelNode-9223372036854775808"},
    };
    for (const Case& c : cases) {
        const ServerModel::EntityHandlePtr handle = handleOf(c.id);
        EXPECT_EQ(JsonValue(handle->getRawObjectCopy()).dump(), c.json);
        const NodeIDPtr back = NodeID::construct(*handle);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toString(), c.readBack);
        EXPECT_EQ(NodeID::make(handle)->toString(), c.readBack);
    }
}

TEST(NodeIDJsonForm, ObjectsWithoutAnIntegerIdGiveNothing)
{
    VelmorTest::CoreLogCapture capture;
    EXPECT_FALSE(NodeID::construct(*JsonWrapper::make(R"({"id":"9","type":"com.velmor.zyr.client.Library"})")));
    EXPECT_FALSE(NodeID::construct(*JsonWrapper::make(R"({"type":"com.velmor.zyr.client.Library"})")));
    EXPECT_TRUE(capture.onChannel("NodeHandle").empty());
}

TEST(NodeIDJsonForm, UnknownOrMissingTypeWarns)
{
    VelmorTest::CoreLogCapture capture;
    EXPECT_FALSE(NodeID::construct(*JsonWrapper::make(R"({"id":9,"type":"com.velmor.zyr.client.Nothing"})")));
    EXPECT_FALSE(NodeID::construct(*JsonWrapper::make(R"({"id":9})")));
    EXPECT_EQ(capture.onChannel("NodeHandle").size(), 2u);
    EXPECT_EQ(capture.onChannel("ASSERT_FAILED").size(), 1u); // the empty name
}
