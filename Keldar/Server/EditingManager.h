#pragma once
// EditingManager: the data store's register of checked-out documents, one
// editable document per node, kept from checkoutDocument to cleanupDocument
// and recorded in the edit index. This is the part the node model and the
// data store reach. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>

class EditableDocument;
class Node;

class EditingManager : public Zyr::Component {
public:
    ~EditingManager() override = default;

    // The node's editable document, made in the working folder when there
    // is none, brought up to date from the node's data when refresh is set;
    // oldPath names an earlier copy of a folder-shaped document to carry
    // over. Null when no document could be made.
    virtual boost::shared_ptr<EditableDocument> checkoutDocument(const boost::shared_ptr<Node>& node, bool refresh,
                                                                 const std::string& oldPath) = 0;
    // Whether the node has an editable document whose copy exists.
    virtual bool isDocumentCheckedOut(const boost::shared_ptr<Node>& node) = 0;
    // Whether the node's copy differs from what was checked out.
    virtual bool isDocumentModified(const boost::shared_ptr<Node>& node) = 0;
    // Stops and deletes the node's copy and forgets it.
    virtual void cleanupDocument(const NodeIDPtr& id) = 0;
    // Reads the edit index; the data store calls it once, after every
    // component was registered.
    virtual void load() = 0;
};

using EditingManagerPtr = boost::shared_ptr<EditingManager>;
