#include "Keldar/Data/NodeSource/ExpiryChildrenListPair.h"

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/tests/NodeIDLists.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using VelmorTest::idTexts;
using VelmorTest::listOf;

TEST(ExpiryChildrenListPair, ReadsBackItsListStampedWithTheLoadTime)
{
    const NodeIDPtr repeated = NodeID::makeChannelNodeID(7);
    const NodeIDListPtr children = listOf({repeated, NodeID::make(NodeClasses::Workspace, 3), repeated});
    const ExpiryChildrenListPair written(children, Time::SteadyTimePoint(std::chrono::seconds(1)));

    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        archive << written;
    }
    const Time::SteadyTimePoint beforeLoad = Time::currentSteadyTime();
    ExpiryChildrenListPair read;
    {
        std::istringstream in(out.str());
        boost::archive::text_iarchive archive(in);
        archive >> read;
    }

    ASSERT_TRUE(read.getChildren());
    EXPECT_EQ(idTexts(read.getChildren()), idTexts(children));
    // The repeated identity is written once and shared again when read.
    EXPECT_EQ(read.getChildren()->at(0), read.getChildren()->at(2));
    EXPECT_GE(read.getExpiryTime(), beforeLoad);
}

TEST(ExpiryChildrenListPair, SharesItsListAndStampsADefaultPairNow)
{
    const Time::SteadyTimePoint before = Time::currentSteadyTime();
    ExpiryChildrenListPair pair;
    EXPECT_FALSE(pair.getChildren());
    EXPECT_GE(pair.getExpiryTime(), before);

    const NodeIDListPtr children = listOf({NodeID::makeChannelNodeID(1)});
    const ExpiryChildrenListPair holding(children, before);
    EXPECT_EQ(holding.getChildren(), children);
    pair.setExpiryTime(before);
    EXPECT_EQ(pair.getExpiryTime(), before);
}
