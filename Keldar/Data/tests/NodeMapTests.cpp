// The node list helpers: identities in vector order, and a map in which the
// later of two nodes with equal identities wins.

#include "Keldar/Data/NodeMap.h"

#include "Keldar/Data/Node.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

TEST(NodeMapTest, TheLaterOfTwoEqualIdentitiesWinsAndIdentitiesKeepVectorOrder)
{
    const NodePtr first = boost::make_shared<Node>(*NodeID::makeChannelNodeID(5), "first");
    const NodePtr other = boost::make_shared<Node>(*NodeID::makeChannelNodeID(3), "other");
    const NodePtr second = boost::make_shared<Node>(*NodeID::makeChannelNodeID(5), "second");

    const Zyr::NodeMap map = Zyr::buildNodeMap({first, other, second});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(NodeID::makeChannelNodeID(5))->getTitle(), "second");
    EXPECT_EQ(map.begin()->second, other);

    const NodeIDListPtr ids = Zyr::nodeIDsOf({first, other, second});
    ASSERT_EQ(ids->size(), 3u);
    EXPECT_EQ((*ids)[0]->toString(), "ChannelNode-5");
    EXPECT_EQ((*ids)[1]->toString(), "ChannelNode-3");
    EXPECT_EQ((*ids)[2]->toString(), "ChannelNode-5");
    EXPECT_TRUE(Zyr::buildNodeMap({}).empty());
}
