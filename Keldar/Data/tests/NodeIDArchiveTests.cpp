#include "Keldar/Data/NodeIDSerialization.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/map.hpp>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

TEST(NodeIDArchive, LibraryRoundTripCarriesTheExportKey)
{
    const NodeIDPtr library = NodeID::makeLibraryNodeID(42);
    const std::string text = library->archiveToString();
    EXPECT_NE(text.find("NodeIDConcreteType<NodeIDTypes::Library_type>"), std::string::npos) << text;
    const NodeIDPtr back = NodeID::parseArchiveString(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isLibrary());
    EXPECT_EQ(back->getValue(), 42);
    EXPECT_EQ(back->getHandle().get(), back.get());
}

namespace {

struct RoundTripCheck {
    template <class T>
    bool visit()
    {
        const NodeIDConcreteType<T> original(-7);
        const std::string text = original.archiveToString();
        const std::string key = "NodeIDConcreteType<NodeIDTypes::" + original.getType().shortModelType() + "_type>";
        EXPECT_NE(text.find(" " + key + " "), std::string::npos) << text;
        const NodeIDPtr back = NodeID::parseArchiveString(text);
        EXPECT_TRUE(back && *back == original) << key;
        return true;
    }
};

} // namespace

TEST(NodeIDArchive, EveryTypeRoundTripsUnderItsKey)
{
    RoundTripCheck check;
    visitNodeIDTypes(check);
}

TEST(NodeIDArchive, EqualIdentitiesGiveEqualTexts)
{
    EXPECT_EQ(NodeID::makeChannelNodeID(-1)->archiveToString(),
              NodeID::makeChannelNodeID(-1)->archiveToString());
}

TEST(NodeIDArchive, OtherTextsThrow)
{
    EXPECT_ANY_THROW(NodeID::parseArchiveString("not an archive"));
    std::string foreign = NodeID::makeLibraryNodeID(1)->archiveToString();
    const std::string key = "NodeIDConcreteType<NodeIDTypes::Library_type>";
    foreign.replace(foreign.find(key), key.size(), "NodeIDConcreteType<NodeIDTypes::Unknown_type>");
    EXPECT_THROW(NodeID::parseArchiveString(foreign), boost::archive::archive_exception);
}

TEST(NodeIDArchive, SharedIdentitiesInOneArchiveStayShared)
{
    // Several identities in one archive, as node records hold them: the key is
    // written once per class and a shared object comes back shared.
    const NodeIDPtr channel = NodeID::makeChannelNodeID(3);
    std::vector<NodeIDPtr> written = {channel, NodeID::makeLibraryNodeID(4), channel,
                                      NodeID::makeChannelNodeID(5)};
    std::stringstream stream;
    {
        boost::archive::text_oarchive out(stream);
        for (const NodeIDPtr& id : written) {
            out << id;
        }
    }
    const std::string text = stream.str();
    const std::string key = "NodeIDConcreteType<NodeIDTypes::ChannelNode_type>";
    EXPECT_EQ(text.find(key), text.rfind(key));

    boost::archive::text_iarchive in(stream);
    std::vector<NodeIDPtr> read(written.size());
    for (NodeIDPtr& id : read) {
        in >> id;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(*read[i], *written[i]);
    }
    EXPECT_EQ(read[0].get(), read[2].get());
}

TEST(NodeIDArchive, ByValueAsMapKeysWritesNoKey)
{
    std::map<NodeIDConcreteType<NodeIDTypes::Library_type>, int> libraries;
    libraries.emplace(NodeIDConcreteType<NodeIDTypes::Library_type>(8), 1);
    libraries.emplace(NodeIDConcreteType<NodeIDTypes::Library_type>(-2), 2);
    std::stringstream stream;
    {
        boost::archive::text_oarchive out(stream);
        out << libraries;
    }
    EXPECT_EQ(stream.str().find("NodeIDConcreteType"), std::string::npos) << stream.str();
    std::map<NodeIDConcreteType<NodeIDTypes::Library_type>, int> read;
    boost::archive::text_iarchive in(stream);
    in >> read;
    EXPECT_EQ(read, libraries);
}
