#pragma once
// The events about one node: browse requests, data downloads and processing,
// check-out, deletion, renames, replacement, child-list and property changes,
// and abandoned uploads. Each is an Event whose class id is its event id and
// whose object hash is the hash code of the node's identity, so it reaches
// the subscribers of its class and those of its class about that node; an
// event made with an empty identity has no object hash and reaches only the
// class subscribers. Immutable once made; any thread may read them.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <string>

class EditableDocument;
class NodeData;

namespace NodeEvents {

// The base of every node event; several events of other subsystems derive
// from it too.
class NodeEvent : public Event {
public:
    explicit NodeEvent(NodeIDPtr id);
    NodeIDPtr getID() const { return id_; }
    // The identity's hash code; absent without an identity.
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    const NodeIDPtr id_;
};

class NodeBrowseRequestStarting : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeBrowseRequestSucceeded : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeBrowseRequestFailed : public NodeEvent {
public:
    NodeBrowseRequestFailed(NodeIDPtr id, std::string errorMessage);
    std::string getErrorMessage() const { return errorMessage_; }

private:
    const std::string errorMessage_;
};

// The browse request ended, whichever way.
class NodeBrowseRequestFinished : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeCheckedout : public NodeEvent {
public:
    NodeCheckedout(NodeIDPtr id, boost::shared_ptr<EditableDocument> editableDocument);
    boost::shared_ptr<EditableDocument> getEditableDocument() const { return editableDocument_; }

private:
    const boost::shared_ptr<EditableDocument> editableDocument_;
};

class NodeDataDownloadStarted : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

// The download stopped: the data arrived, was not modified, or failed.
class NodeDataDownloadStopped : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeDataFileBecamePresent : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

// Newer data is pending for the node.
class NodeDataFileBecameStale : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeDataProcessed : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class CompoundFileNeedsProcessing : public NodeEvent {
public:
    CompoundFileNeedsProcessing(NodeIDPtr id, boost::shared_ptr<NodeData> data);
    boost::shared_ptr<NodeData> getData() const { return data_; }

private:
    const boost::shared_ptr<NodeData> data_;
};

class NodeDeleted : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

// The node's child list is no longer valid.
class NodeInvalidatedChildren : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

// The node's child list was made again.
class NodeUpdatedChildren : public NodeEvent {
public:
    NodeUpdatedChildren(NodeIDPtr id, bool childrenChanged);
    bool getChildrenChanged() const { return childrenChanged_; }

private:
    const bool childrenChanged_;
};

class NodePropertiesUpdated : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeRenamed : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

class NodeWasReplaced : public NodeEvent {
public:
    NodeWasReplaced(NodeIDPtr id, NodeIDPtr newNode);
    NodeIDPtr getNewNode() const { return newNode_; }

private:
    const NodeIDPtr newNode_;
};

// The upload made from this node was abandoned.
class UploadAborted : public NodeEvent {
public:
    using NodeEvent::NodeEvent;
};

} // namespace NodeEvents
