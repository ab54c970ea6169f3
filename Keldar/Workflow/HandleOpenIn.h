#pragma once
// HandleOpenIn: the import of one document handed over by another program,
// run on a thread of its own (OpenInController starts it). It works out the
// nodes the document may derive from, moves the document into the device's
// local store and raises AppEvents::EmplaceNewLocalFile for the new node, or
// shows "Failed to copy" when the store cannot take it.
//
// The move removes the file it is given once the store holds a copy. Whoever
// hands documents over must therefore pass a private copy, never a user's
// original.
//
// It reaches the core only through the process-wide objects (application,
// node factory, server, data stores). An exception ends the task; the
// joinable runner logs it.

#include "Keldar/Data/NodeID.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <set>
#include <string>

class Node;

class HandleOpenIn {
public:
    // Ordered by the node objects' identity.
    using NodeSet = std::set<boost::shared_ptr<Node>>;

    // Either of the node id and the content type may be empty.
    HandleOpenIn(boost::filesystem::path path, NodeIDPtr nodeId, std::string contentType);

    void operator()() const;

    // A node id that resolves is the only suggestion. Otherwise each node
    // recently opened in another program whose title stem (the title up to
    // its last ".") begins the file name, byte for byte, when it has a
    // channel parent or lies in a workspace of the current data store.
    boost::shared_ptr<NodeSet> suggestAncestors() const;

private:
    const boost::filesystem::path path_;
    const NodeIDPtr nodeId_;
    const std::string contentType_;
};
