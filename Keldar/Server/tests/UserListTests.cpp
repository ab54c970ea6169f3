// A user list taking in its search reply: the whole directory keeps its
// sections and no rows, a list for a text takes the reply's rows.

#include "Keldar/Server/UserList.h"
#include "Keldar/Server/tests/TestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace ServerModel;

const char* const Reply = R"({"sections": {"J": [{"id": 4, "name": "Jo"}]},
                              "list": [{"id": 4, "name": "Jo"}], "tooManyToReturnAll": true})";

TEST(UserListTest, TheReplyBecomesTheListsOwnObject)
{
    auto server = boost::make_shared<VelmorTest::TestServer>();
    auto all = UserList::make(server);
    EXPECT_TRUE(all->isWaitingForData());
    EXPECT_FALSE(all->isFiltered());
    EXPECT_EQ(all->toString(), "{}");

    auto reply = UserAndGroupSearchResponse::make(JsonWrapper::make(Reply));
    all->listResponse(reply);
    EXPECT_FALSE(all->isWaitingForData());
    EXPECT_TRUE(all->isTooManyToReturnAll());
    EXPECT_TRUE(all->getSubObject("sections"));
    EXPECT_TRUE(all->getFlatList().empty());
    reply->setTotalNumber(99); // a copy: the reply stays the caller's
    EXPECT_FALSE(all->hasKey("totalNumber"));

    auto jo = UserList::make(server, "jo");
    jo->listResponse(UserAndGroupSearchResponse::make(JsonWrapper::make(Reply)));
    ASSERT_EQ(jo->getFlatList().size(), 1u);
    EXPECT_EQ(jo->getFlatList()[0]->getName(), "Jo");
    EXPECT_EQ(jo->getServer(), server);
}

TEST(UserListTest, AViewIntoTheOldReplyOutlivesTheNextReply)
{
    auto server = boost::make_shared<VelmorTest::TestServer>();
    auto all = UserList::make(server);
    all->listResponse(UserAndGroupSearchResponse::make(JsonWrapper::make(Reply)));
    const JsonWrapperPtr sections = all->getSubObject("sections");
    ASSERT_TRUE(sections);

    all->listResponse(UserAndGroupSearchResponse::make(
        JsonWrapper::make(R"({"sections": {"K": [{"id": 5, "name": "Kim"}]}, "tooManyToReturnAll": false})")));

    // The view goes on reading (and writing) the reply it was taken from.
    ASSERT_EQ(sections->getArrayOfObjects("J").size(), 1u);
    EXPECT_EQ(sections->getArrayOfObjects("J")[0]->getString("name"), "Jo");
    sections->setString("note", "old reply");
    EXPECT_FALSE(all->getSubObject("sections")->hasKey("note"));
    EXPECT_TRUE(all->getSubObject("sections")->hasKey("K"));
    EXPECT_FALSE(all->isTooManyToReturnAll());
}

} // namespace
