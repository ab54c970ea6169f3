/*
 * Checks that NodeItemPasteboardFormat turns nodes and their cut or copy style into a clipboard
 * string and back, and that decode gives an empty list for foreign or malformed values. The first
 * test sends entries through encode and decode and compares them as text. The second builds near
 * misses around the real runToken, each wrong in one respect, so that a refusal comes from that
 * respect and not from the token. A log capture around the second test also requires decode to
 * refuse without writing a log line.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"

#include "Keldar/Data/NodeIDTypes.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Entries = std::vector<NodeItemPasteboardFormat::Entry>;

// Flattens each entry to text such as "Library-1 cut", so one vector comparison covers type,
// number, style and order, and a failure prints readable values.
std::vector<std::string> described(const Entries& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.id->toString() + (entry.cut ? " cut" : " copy"));
    }
    return result;
}

TEST(NodeItemPasteboardFormatTest, WrittenNodesReadBackInOrderWithTheirStyle)
{
    // The last number is 2^64 - 1, the largest an unsigned 64-bit value holds; the table in the
    // next test refuses the number one above it.
    const Entries written{{NodeID::makeChannelNodeID(3), false},
                          {NodeID::makeLibraryNodeID(1), true},
                          {NodeID::makeChannelNodeID(18446744073709551615ull), false}};
    const std::string value = NodeItemPasteboardFormat::encode(written);
    EXPECT_EQ(described(NodeItemPasteboardFormat::decode(value)),
              (std::vector<std::string>{"ChannelNode-3 copy", "Library-1 cut", "ChannelNode-18446744073709551615 copy"}));
    EXPECT_TRUE(NodeItemPasteboardFormat::decode(NodeItemPasteboardFormat::encode({})).empty());
    EXPECT_EQ(NodeItemPasteboardFormat::runToken().size(), 36u);
}

// Values another program (or another run of this one) may have put on the
// clipboard: none gives a node, none throws or trips the core's assertions.
TEST(NodeItemPasteboardFormatTest, AnythingButThisRunsExactFormGivesNoNodes)
{
    const std::string token = NodeItemPasteboardFormat::runToken();
    const auto withNode = [&token](const nlohmann::json& node) {
        return nlohmann::json{{"token", token}, {"nodes", {node}}}.dump();
    };
    // Varies the id alone: token, keys and style stay valid, so only the id can be the ground for
    // refusal.
    const auto withID = [&withNode](const std::string& id) {
        return withNode({{"nodeID", id}, {"com.velmorlabs.osx.nodeitem.cut", false}});
    };
    const std::pair<const char*, std::string> cases[] = {
        {"another run's token",
         nlohmann::json{{"token", "00000000-0000-4000-8000-000000000000"},
                        {"nodes", {{{"nodeID", "ChannelNode-1"}, {"com.velmorlabs.osx.nodeitem.cut", false}}}}}
             .dump()},
        {"an extra key", nlohmann::json{{"token", token}, {"nodes", nlohmann::json::array()}, {"more", 1}}.dump()},
        {"an extra key in a node",
         withNode({{"nodeID", "ChannelNode-1"}, {"com.velmorlabs.osx.nodeitem.cut", false}, {"path", "/etc"}})},
        {"no style", withNode({{"nodeID", "ChannelNode-1"}})},
        {"a style that is not a truth value", withNode({{"nodeID", "ChannelNode-1"}, {"com.velmorlabs.osx.nodeitem.cut", "yes"}})},
        {"an id that is a number", withNode({{"nodeID", 1}, {"com.velmorlabs.osx.nodeitem.cut", false}})},
        {"an unknown type", withID("x-1")},
        {"letters in the number", withID("ChannelNode-1a")},
        {"no number", withID("ChannelNode-")},
        {"no type", withID("-1")},
        {"three tokens", withID("ChannelNode-1-2")},
        {"a number past 64 bits", withID("ChannelNode-18446744073709551616")},
        {"a sign", withID("ChannelNode-+1")},
        {"no dash", withID("ChannelNode1")},
        {"nodes not a list", nlohmann::json{{"token", token}, {"nodes", "ChannelNode-1"}}.dump()},
        {"a list", "[1, 2]"},
        {"not JSON", "\x04\x0b\x74ypedstream"},
        {"nothing", ""},
    };
    // Starts before the first decode so that it covers every case in the table.
    VelmorTest::CoreLogCapture log;
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        // Declared inside the loop so that no case sees entries left by the one before.
        Entries entries;
        EXPECT_NO_THROW(entries = NodeItemPasteboardFormat::decode(value));
        EXPECT_TRUE(entries.empty());
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().line;
}

} // namespace
