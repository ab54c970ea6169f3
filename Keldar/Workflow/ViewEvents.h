#pragma once
// Requests to the user interface: preview a node, open its document in
// another application, let the user make a library for a node, select a
// node inside a parent, show a table of contents made for a node. Plain
// events (about no object); immutable, so any thread may read them. Each
// accessor hands out its own shared reference (an empty one as it is), and
// the event keeps its nodes alive while it lives.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

namespace ViewEvents {

class ShowQuickLookWindow : public Event {
public:
    explicit ShowQuickLookWindow(NodeIDPtr id) : id_(std::move(id)) {}
    NodeIDPtr getID() const { return id_; }

private:
    const NodeIDPtr id_;
};

class OpenExternally : public Event {
public:
    explicit OpenExternally(NodeIDPtr id) : id_(std::move(id)) {}
    NodeIDPtr getID() const { return id_; }

private:
    const NodeIDPtr id_;
};

class CreateNewLibrary : public Event {
public:
    explicit CreateNewLibrary(NodePtr node) : node_(std::move(node)) {}
    NodePtr getNode() const { return node_; }

private:
    const NodePtr node_;
};

// Made only by the bridge library; no code of the core raises it.
class TOCCreated : public Event {
public:
    explicit TOCCreated(NodePtr node) : node_(std::move(node)) {}
    NodePtr getNode() const { return node_; }

private:
    const NodePtr node_;
};

class NodeSelectionRequired : public Event {
public:
    NodeSelectionRequired(NodePtr parent, NodePtr selection)
        : parent_(std::move(parent)), selection_(std::move(selection))
    {
    }
    NodePtr getParent() const { return parent_; }
    NodePtr getSelection() const { return selection_; }

private:
    const NodePtr parent_;
    const NodePtr selection_;
};

// A node was selected in a view; a plain event about no object.
class NodeSelected : public Event {};

} // namespace ViewEvents
