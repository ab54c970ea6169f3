#pragma once
// A test's own statement of the node archive: every archived member, written
// and read in the order and under the version conditions of each class
// version. As a writer it makes archives of older versions; as a reader it
// shows what a node archived. Its class version is V; Node's text archives
// and its own agree member for member.

#include "Keldar/Data/MetadataSerialization.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/optional.hpp>
#include <boost/serialization/scoped_ptr.hpp>
#include <boost/serialization/string.hpp>

#include <sstream>

namespace VelmorTest {

template <int V>
struct NodeRecordMirror {
    virtual ~NodeRecordMirror() = default;

    NodeIDPtr id;
    std::string channelPath;
    std::string nodeType;
    std::string contentType;
    std::string title;
    boost::optional<std::string> description;
    long long syncTime = 0;
    long long addedTime = 0;
    std::string icon;
    NodeIDList children;
    bool forcedSync = false;
    boost::scoped_ptr<Metadata> metadata{new Metadata()};
    NodeIDPtr sourceId;
    NodeIDPtr uploadDestination;
    boost::optional<bool> writable;
    std::string uploadFilename;
    bool canEmail = true;
    bool canPrint = true;
    bool canOpenIn = true;
    std::string openInMsg;
    std::string printMsg;
    std::string emailMsg;
    long long binaryLastModifiedTime = 0;
    int status = 0;
    std::string channelSpecificId;
    bool firstAdd = true;
    boost::optional<long long> channelParent;

    template <class Archive>
    void serialize(Archive& archive, const unsigned int)
    {
        archive & channelPath & nodeType & contentType & title & description & syncTime & addedTime & icon;
        archive & children;
        if (V >= 1)
            archive & forcedSync;
        if (V >= 2)
            archive & metadata;
        if (V >= 3)
            archive & sourceId;
        if (V >= 4)
            archive & uploadDestination & writable;
        if (V >= 5)
            archive & uploadFilename;
        if (V >= 6)
            archive & canEmail & canPrint & canOpenIn & openInMsg & printMsg & emailMsg;
        if (V >= 7)
            archive & binaryLastModifiedTime;
        if (V >= 8)
            archive & status;
        if (V >= 9)
            archive & channelSpecificId;
        if (V >= 10)
            archive & firstAdd;
        if (V >= 11)
            archive & channelParent;
    }
};

template <class T>
std::string archiveText(const boost::shared_ptr<T>& pointer)
{
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        archive << pointer;
    }
    return out.str();
}

template <class T>
boost::shared_ptr<T> fromArchiveText(const std::string& text)
{
    std::istringstream in(text);
    boost::archive::text_iarchive archive(in);
    boost::shared_ptr<T> pointer;
    archive >> pointer;
    return pointer;
}

// What a node archives, read back member by member.
inline boost::shared_ptr<NodeRecordMirror<11>> archivedMembersOf(const NodePtr& node)
{
    return fromArchiveText<NodeRecordMirror<11>>(archiveText(node));
}

} // namespace VelmorTest

namespace boost::serialization {

template <int V>
struct version<VelmorTest::NodeRecordMirror<V>> {
    typedef mpl::int_<V> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = V);
};

template <class Archive, int V>
void save_construct_data(Archive& archive, const VelmorTest::NodeRecordMirror<V>* record, const unsigned int)
{
    const NodeIDPtr id = record->id->serialise_clone();
    archive << id;
}

template <class Archive, int V>
void load_construct_data(Archive& archive, VelmorTest::NodeRecordMirror<V>* record, const unsigned int)
{
    ::new (record) VelmorTest::NodeRecordMirror<V>();
    archive >> record->id;
}

} // namespace boost::serialization
