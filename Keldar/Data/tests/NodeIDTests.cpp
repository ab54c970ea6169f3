#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/filesystem/path.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

namespace {

std::size_t assertionCount(const VelmorTest::CoreLogCapture& capture, const std::string& check)
{
    std::size_t count = 0;
    for (const auto& line : capture.onChannel("ASSERT_FAILED")) {
        count += line.message.find("\n" + check + " (0)") != std::string::npos;
    }
    return count;
}

// One identity of every node type.
struct CollectAll {
    std::vector<NodeIDPtr>& all;
    template <class T>
    bool visit()
    {
        all.push_back(boost::make_shared<NodeIDConcreteType<T>>(1));
        return true;
    }
};

} // namespace

TEST(NodeIDText, ValuesRoundTripThroughTheUnsignedTextForm)
{
    struct Case {
        NodeID::value_t value;
        const char* text;
    };
    const Case cases[] = {
        {-1, "ChannelNode-18446744073709551615"},
        {std::numeric_limits<std::int64_t>::min(), "ChannelNode-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "ChannelNode-9223372036854775807"},
        {0, "ChannelNode-0"},
        {12, "ChannelNode-12"},
    };
    for (const Case& c : cases) {
        const NodeIDPtr id = NodeID::makeChannelNodeID(c.value);
        EXPECT_EQ(id->toString(), c.text);
        EXPECT_EQ(id->fileName(), c.text);
        std::ostringstream streamed;
        streamed << *id;
        EXPECT_EQ(streamed.str(), c.text);
        const NodeIDPtr back = NodeID::constructFromFileNameString(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_TRUE(back->isChannelNode());
        EXPECT_EQ(back->getValue(), c.value);
    }
}

TEST(NodeIDText, ParsingEdgeCases)
{
    struct Case {
        const char* text;
        const char* expected; // text form of the result, "" for an empty result
        std::size_t missingTokenChecks;
        std::size_t extraTokenChecks;
    };
    const Case cases[] = {
        {"--ChannelNode--12--", "ChannelNode-12", 0, 0},
        {"ChannelNode-+12", "ChannelNode-12", 0, 0},
        {"ChannelNode-12-3", "ChannelNode-12", 0, 1},
        {"Library-5", "Library-5", 0, 0},
        {"BrowseChannelNode-7", "BrowseChannelNode-7", 0, 0},
        {"CompoundFileMember-9", "CompoundFileMember-9", 0, 0},
        {"FormLibrary-5", "", 0, 0},
        {"NotebookFile-5", "", 0, 0},
        {"BrowseRoot-5", "", 0, 0},
        {"channelnode-5", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VelmorTest::CoreLogCapture capture;
        const NodeIDPtr id = NodeID::constructFromFileNameString(c.text);
        EXPECT_EQ(id ? id->toString() : std::string(), c.expected);
        EXPECT_EQ(assertionCount(capture, "it != tok.end()"), c.missingTokenChecks);
        EXPECT_EQ(assertionCount(capture, "it == tok.end()"), c.extraTokenChecks);
        if (!id) {
            EXPECT_TRUE(capture.onChannel("NodeHandle").empty());
        }
    }
}

TEST(NodeIDText, TextsWithoutANumericIdThrow)
{
    struct Case {
        const char* text;
        std::size_t missingTokenChecks;
    };
    const Case cases[] = {
        {"ChannelNode", 1},
        {"", 2},
        {"-", 2},
        {"Channel-Node-12", 0},
        {"ChannelNode-12.dat", 0},
        {"NoSuchType-12.dat", 0},
        {"ChannelNode-18446744073709551616", 0},
        {"ChannelNode- 12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VelmorTest::CoreLogCapture capture;
        EXPECT_THROW(NodeID::constructFromFileNameString(c.text), boost::bad_lexical_cast);
        EXPECT_EQ(assertionCount(capture, "it != tok.end()"), c.missingTokenChecks);
    }
}

TEST(NodeIDText, FormInstanceFileNameIsItsChannelNode)
{
    const NodeIDPtr form = NodeID::makeFormInstanceNodeID(7);
    EXPECT_EQ(form->toString(), "FormInstance-7");
    EXPECT_EQ(form->fileName(), "ChannelNode-7");
    const NodeIDPtr back = NodeID::constructFromFileName(boost::filesystem::path("/data/nodes") / form->fileName());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isChannelNode());
    EXPECT_EQ(back->getValue(), 7);
    const NodeIDPtr library = NodeID::makeLibraryNodeID(3);
    EXPECT_EQ(*library->normaliseFormInstanceToChannelNode(), *library);
}

TEST(NodeIDText, PointerPrinting)
{
    std::ostringstream out;
    out << NodeID::makeLibraryNodeID(5) << " " << NodeIDPtr();
    EXPECT_EQ(out.str(), "NodeIDPtr(Library-5) NodeIDPtr(<<empty>>)");
    EXPECT_EQ(fmt::format("{0} {1}", NodeID::makeLibraryNodeID(5), *NodeID::makeChannelNodeID(2)),
              "NodeIDPtr(Library-5) ChannelNode-2");
}

TEST(NodeIDCompare, EqualityOrderAndEquals)
{
    const NodeIDPtr library5 = NodeID::makeLibraryNodeID(5);
    const NodeIDPtr channel1 = NodeID::makeChannelNodeID(1);
    const NodeIDPtr channelMinus3 = NodeID::makeChannelNodeID(-3);
    const NodeIDPtr channel2 = NodeID::makeChannelNodeID(2);
    EXPECT_LT(*library5, *channel1);
    EXPECT_FALSE(*channel1 < *library5);
    EXPECT_LT(*channelMinus3, *channel2);
    EXPECT_GT(*channel2, *channelMinus3);
    EXPECT_EQ(*NodeID::makeChannelNodeID(2), *channel2);
    EXPECT_NE(*NodeID::make(NodeClasses::BrowseChannelNode, 2), *channel2);
    EXPECT_TRUE(channel2->equals(NodeID::makeChannelNodeID(2)));
    EXPECT_FALSE(channel2->equals(NodeIDPtr()));
    EXPECT_FALSE(channel2->equals(channel1));
}

TEST(NodeIDCompare, HandleIsTheOwnerAndConversionIsAClone)
{
    const NodeIDPtr id = NodeID::makeChannelNodeID(4);
    EXPECT_EQ(id->getHandle().get(), id.get());
    const NodeIDPtr converted = static_cast<NodeIDPtr>(*id);
    EXPECT_NE(converted.get(), id.get());
    EXPECT_EQ(*converted, *id);

    const NodeIDConcreteType<NodeIDTypes::ChannelNode_type> byValue(4);
    EXPECT_THROW(byValue.getHandle(), boost::bad_weak_ptr);
    EXPECT_EQ(byValue, *id);
}

TEST(NodeIDPredicates, EachPredicateNamesItsTypes)
{
    using Predicate = bool (NodeID::*)() const;
    struct Case {
        Predicate predicate;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {&NodeID::isChannelNode, {"ChannelNode"}},
        {&NodeID::isBrowseChannelNode, {"BrowseChannelNode"}},
        {&NodeID::isChannelNodeOrBrowse, {"ChannelNode", "BrowseChannelNode"}},
        {&NodeID::isBrowseType,
         {"BrowseChannelNode", "BrowseLibrary", "BrowseSourceLocationsRoot", "BrowseLibrariesRoot",
          "BrowseRoot", "BrowseLibraryGroup", "BrowseSearch"}},
        {&NodeID::isMenuRoot, {"MenuRoot"}},
        {&NodeID::isFormSubmenu, {"FormSubmenu"}},
        {&NodeID::isFormLibrary, {"FormLibrary"}},
        {&NodeID::isFormInstance, {"FormInstance"}},
        {&NodeID::isLibrary, {"Library"}},
        {&NodeID::isLibraryRoot, {"LibraryRoot"}},
        {&NodeID::isBrowseLibrary, {"BrowseLibrary"}},
        {&NodeID::isRecentGroup, {"RecentGroup"}},
        {&NodeID::isBrowseRoot, {"BrowseRoot"}},
        {&NodeID::isSearch, {"Search"}},
        {&NodeID::isBrowseSearch, {"BrowseSearch"}},
        {&NodeID::isSavedSearch, {"SavedSearch"}},
        {&NodeID::isNotebookFile, {"NotebookFile"}},
        {&NodeID::isLocalFile, {"LocalFile"}},
        {&NodeID::isWorkspace, {"Workspace"}},
        {&NodeID::isWorkspaceRoot, {"WorkspaceRoot"}},
        {&NodeID::isWorkspaceFolder, {"WorkspaceFolder"}},
        {&NodeID::isCompoundFileMember, {"CompoundFileMember"}},
        {&NodeID::isAnnotationBackup, {"AnnotationBackup"}},
        {&NodeID::isPinboardRoot, {"PinboardRoot"}},
        {&NodeID::isPinboardGroup, {"PinboardGroup"}},
    };
    // Every node type, by the classes' model names.
    std::vector<NodeIDPtr> all;
    CollectAll collect{all};
    visitNodeIDTypes(collect);
    ASSERT_EQ(all.size(), 35u);

    for (const Case& c : cases) {
        for (const NodeIDPtr& id : all) {
            const std::string name = id->getType().shortModelType();
            const bool expected = std::find(c.types.begin(), c.types.end(), name) != c.types.end();
            EXPECT_EQ(((*id).*c.predicate)(), expected) << name << " with predicate for " << c.types[0];
        }
    }
    for (const NodeIDPtr& id : all) {
        EXPECT_EQ(id->shouldPersist(), !id->isCompoundFileMember());
    }
}
