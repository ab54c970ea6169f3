// The archived form of Node and the copy made through it.
#include "Keldar/Data/NodeSerialization.h"

#include "Keldar/Data/CheckedTextIArchive.h"
#include "Keldar/Data/MetadataSerialization.h"
#include "Keldar/Data/NodeChildrenManager.h"
#include "Keldar/Data/NodeIDSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/optional.hpp>
#include <boost/serialization/scoped_ptr.hpp>
#include <boost/serialization/string.hpp>

#include <sstream>

namespace boost::serialization {

// The identity travels as construct data, ahead of the members, because a Node is built from one;
// load_construct_data must read exactly what is written here.
template <class Archive>
void save_construct_data(Archive& archive, const Node* node, const unsigned int /*version*/)
{
    const NodeIDPtr id = node->getID().serialise_clone();
    archive << id;
}

template <class Archive>
void load_construct_data(Archive& archive, Node* node, const unsigned int /*version*/)
{
    NodeIDPtr id;
    // Boost has only allocated the storage at this point, so the constructor runs in place below.
    // The identity read must not be empty, since it is dereferenced.
    archive >> id;
    ::new (node) Node(*id);
}

template void save_construct_data(boost::archive::text_oarchive&, const Node*, const unsigned int);
template void load_construct_data(boost::archive::text_iarchive&, Node*, const unsigned int);
template void load_construct_data(CheckedTextIArchive&, Node*, const unsigned int);

} // namespace boost::serialization

template <class Archive>
void NodeChildrenManager::serialize(Archive& archive, const unsigned int /*version*/)
{
    // The lock spans the whole list, so a save never records it half changed. expiryMark_ stays
    // out of the archive, so loading fills the list without touching the mark.
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    archive & children_;
}

// Members an older class version lacks keep the constructor's values.
template <class Archive>
void Node::serialize(Archive& archive, const unsigned int version)
{
    // A later release's record: its members cannot be read in order.
    if (version > boost::serialization::version<Node>::value) {
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version,
                                              "Node"));
    }
    // The text archive stores values without names, so this order is the format: a new member goes
    // at the end, under the next version number. A version 3 record, for example, is read through
    // sourceId_ and the later blocks are skipped.
    archive & channelPath_;
    archive & nodeType_;
    archive & contentType_;
    archive & title_;
    archive & description_;
    archive & syncTime_;
    archive & addedTime_;
    archive & icon_;
    // Called directly, so the child list lies inline in the node's record. Nothing records an
    // absent manager, so reader and writer must agree on having one.
    if (const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get()) {
        manager->serialize(archive, version);
    }
    if (version >= 1) {
        archive & forcedSync_;
    }
    if (version >= 2) {
        archive & metadata_;
    }
    if (version >= 3) {
        archive & sourceId_;
    }
    if (version >= 4) {
        archive & uploadDestination_;
        archive & writable_;
    }
    if (version >= 5) {
        archive & uploadFilename_;
    }
    if (version >= 6) {
        archive & canEmail_;
        archive & canPrint_;
        archive & canOpenIn_;
        archive & openInMsg_;
        archive & printMsg_;
        archive & emailMsg_;
    }
    if (version >= 7) {
        archive & binaryLastModifiedTime_;
    }
    if (version >= 8) {
        archive & status_;
    }
    if (version >= 9) {
        archive & channelSpecificId_;
    }
    if (version >= 10) {
        archive & firstAdd_;
    }
    if (version >= 11) {
        archive & channelParent_;
    }
}

template void Node::serialize(boost::archive::text_oarchive&, const unsigned int);
template void Node::serialize(boost::archive::text_iarchive&, const unsigned int);
template void Node::serialize(CheckedTextIArchive&, const unsigned int);

NodePtr Node::copyWith(const NodeID& newId) const
{
    std::stringstream stream;
    {
        boost::archive::text_oarchive out(stream);
        // Saving through the shared pointer brings in the construct data, so loading can create
        // the node by itself.
        const boost::shared_ptr<const Node> self = getHandle();
        out << self;
    }
    NodePtr copy;
    {
        boost::archive::text_iarchive in(stream);
        in >> copy;
    }
    if (copy) {
        copy->id_ = newId.clone();
        // Overrides the archived source: if B was copied from A, a copy of B names B, not A.
        copy->sourceId_ = id_;
        // Not archived, so it is carried over by hand.
        copy->server_ = server_;
    }
    return copy;
}
