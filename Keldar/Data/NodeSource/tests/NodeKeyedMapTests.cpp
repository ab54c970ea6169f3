// The node-keyed map: keys are identity values, whatever the pointer; an
// empty key is never stored and reads as the default.

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/NodeKeyedMap.h"

#include <gtest/gtest.h>

#include <string>

TEST(NodeKeyedMapTest, EqualIdentitiesShareAnEntryAndAnEmptyKeyIsNeverStored)
{
    NodeKeyedMap<std::string> map;
    const NodeIDPtr folder = NodeID::make(NodeClasses::BrowseChannelNode, 7);
    const NodeIDPtr sameFolder = NodeID::make(NodeClasses::BrowseChannelNode, 7);
    const NodeIDPtr library = NodeID::make(NodeClasses::BrowseLibrary, 7);

    map.add(folder, "first");
    map.add(sameFolder, "second");
    EXPECT_EQ(map.getCachedItem(folder), "second");
    EXPECT_TRUE(map.contains(sameFolder));
    EXPECT_FALSE(map.contains(library));
    EXPECT_EQ(map.getCachedItem(library), "");

    map.add(NodeIDPtr(), "nothing");
    EXPECT_FALSE(map.contains(NodeIDPtr()));
    EXPECT_EQ(map.getCachedItem(NodeIDPtr()), "");
    map.remove(NodeIDPtr());
    EXPECT_TRUE(map.contains(folder));

    map.remove(sameFolder);
    EXPECT_FALSE(map.contains(folder));
    EXPECT_EQ(map.getCachedItem(folder), "");
}
