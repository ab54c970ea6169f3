// Node records as the server sends them, browse replies and search bodies:
// what the per-property cases do not cover.

#include "Keldar/Generated/ServerModel/BrowseResponse.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/Generated/ServerModel/ServerSearchRequest.h"
#include "Ostrum/ExceptionBase.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace ServerModel;

NodeDTOPtr node(const char* json)
{
    return NodeDTO::make(JsonWrapper::make(json));
}

TEST(NodeDTOTest, NodeTypeIsFileOrFolderInCapitals)
{
    const std::vector<std::pair<const char*, int>> read{
        {R"({"nodeType": "FOLDER"})", 2}, {R"({"nodeType": "FILE"})", 1}, {R"({"nodeType": "folder"})", 0},
        {R"({"nodeType": "Folder"})", 0}, {"{}", 0}};
    for (const auto& [json, value] : read)
        EXPECT_EQ(node(json)->getNodeType(), value) << json;
    EXPECT_FALSE(node("{}")->hasNodeType());
    EXPECT_EQ(NodeTypeFromString("FILE"), NodeType_FILE);

    const std::vector<std::pair<int, std::string>> written{{2, "FOLDER"}, {1, "FILE"}, {0, ""}, {7, ""}};
    for (const auto& [value, word] : written) {
        auto n = NodeDTO::make();
        n->setNodeType(static_cast<NodeType>(value));
        EXPECT_EQ(n->getString("nodeType"), word) << value;
    }
}

TEST(NodeDTOTest, TextPropertiesDoNotConvert)
{
    EXPECT_EQ(node(R"({"size": "1.2 MB"})")->getSize(), "1.2 MB");
    auto numericSize = node(R"({"size": 1200})");
    EXPECT_EQ(numericSize->getSize(), "");
    EXPECT_TRUE(numericSize->hasSize());
    EXPECT_EQ(node(R"({"icon": {"set": "r"}})")->getIcon(), "");
    EXPECT_EQ(node(R"({"icon": "r:DefaultFile.png"})")->getIcon(), "r:DefaultFile.png");
}

TEST(NodeDTOTest, KeysWithoutAPropertyStay)
{
    auto n = node(R"({"forcedSync": true, "name": "a", "nsthread": 4})");
    EXPECT_EQ(n->getName(), "a");
    EXPECT_EQ(n->getNsthread(), 4);
    n->setName("b");
    n->setWritable(true);
    EXPECT_TRUE(n->getBool("forcedSync"));
    EXPECT_EQ(JsonValue(n->getRawObjectCopy()),
              JsonValue::parse(R"({"forcedSync": true, "name": "b", "nsthread": 4, "writable": true})"));
}

TEST(BrowseResponseTest, NodesAreCopiesInArrayOrder)
{
    auto none = BrowseResponse::make(JsonWrapper::make(R"({"nodes": []})"));
    EXPECT_TRUE(none->getNodes().empty());
    EXPECT_TRUE(none->hasNodes());
    EXPECT_TRUE(BrowseResponse::make()->getNodes().empty());
    EXPECT_FALSE(BrowseResponse::make()->hasNodes());

    auto reply
        = BrowseResponse::make(JsonWrapper::make(R"({"nodes": [{"id": 1, "name": "a"}, {"id": 2, "name": "b"}]})"));
    const std::string before = reply->toString();
    auto nodes = reply->getNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getId(), 1);
    EXPECT_EQ(nodes[1]->getId(), 2);
    nodes[0]->setName("changed");
    EXPECT_EQ(reply->toString(), before);
}

TEST(BrowseResponseTest, SettingNodesStoresCopiesOrNothing)
{
    auto reply = BrowseResponse::make();
    reply->setNodes({});
    EXPECT_EQ(JsonValue(reply->getRawObjectCopy()), JsonValue::parse(R"({"nodes": []})"));

    auto a = NodeDTO::make();
    a->setId(1);
    reply->setNodes({a});
    a->setId(2);
    EXPECT_EQ(reply->getNodes().at(0)->getId(), 1);

    const std::string before = reply->toString();
    EXPECT_THROW(reply->setNodes({NodeDTO::make(), NodeDTOPtr()}), Zyr::NullPointerException);
    EXPECT_EQ(reply->toString(), before);

    auto malformed = BrowseResponse::make(JsonWrapper::make(R"({"nodes": [{"id": 1}, "two"]})"));
    EXPECT_THROW(malformed->getNodes(), std::runtime_error);
}

TEST(ServerSearchRequestTest, SearchTypesAndTheOneKeyBody)
{
    const std::vector<std::pair<const char*, int>> words{{"FORM", 2}, {"DOCUMENT", 1}, {"form", 0}, {"", 0}};
    for (const auto& [word, value] : words)
        EXPECT_EQ(SearchTypeFromString(word), value) << word;

    auto search = ServerSearchRequest::make();
    search->setSearchTerm("invoice");
    EXPECT_EQ(search->keyset(), std::vector<std::string>{"searchTerm"});

    search->setSearchType(SearchType_DOCUMENT);
    EXPECT_EQ(search->getString("searchType"), "DOCUMENT");
    search->setSearchType(static_cast<SearchType>(3));
    EXPECT_EQ(search->getString("searchType"), "");
}

} // namespace
