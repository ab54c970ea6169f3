#pragma once
// EditingManager: the data store's register of checked-out documents, one
// editable document per node, kept from checkoutDocument to cleanupDocument
// and recorded in the edit index "index.json" of the working folder. This is
// the front the node model, the documents and the user interface reach; the
// behaviour is EditingManagerImpl's. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Component.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class DataStore;
class EditableDocument;
class Node;

namespace Zyr {

// A null node or node id given to the editing manager.
class NotInitialized : public virtual ExceptionBase {};

} // namespace Zyr

class EditingManager : public Zyr::Component, public boost::enable_shared_from_this<EditingManager> {
public:
    // Which maps getExistingEditableDocument searches; any other value
    // behaves like PreviousThenCurrent.
    enum class SearchMode : int {
        PreviousOnly = 0,
        CurrentOnly = 1,
        PreviousThenCurrent = 2,
    };

    static constexpr const char* cs_working_folder = "WorkingFolder";
    static constexpr const char* cs_index_txt = "index.json";

    // The manager of the data store, its working folder made (0700) at once;
    // the file system's error when it cannot be.
    static boost::shared_ptr<EditingManager> make(const boost::shared_ptr<DataStore>& dataStore);

    ~EditingManager() override = default;

    // The node's editable document, made in the working folder when there
    // is none, brought up to date from the node's data when refresh is set;
    // oldPath names an earlier copy of a folder-shaped document to carry
    // over. Null when no document could be made.
    virtual boost::shared_ptr<EditableDocument> checkoutDocument(const boost::shared_ptr<Node>& node, bool refresh,
                                                                 const std::string& oldPath) = 0;
    // Whether anything lies at the node's copy path (the disk only).
    virtual bool isDocumentCheckedOut(const boost::shared_ptr<Node>& node) = 0;
    // Whether the node's copy differs from what was checked out.
    virtual bool isDocumentModified(const boost::shared_ptr<Node>& node) = 0;
    // Deletes the node's copy and forgets its document; true unless it throws.
    // A copy whose content differs from what was last uploaded is neither
    // deleted nor forgotten: false.
    virtual bool cleanupDocument(const NodeIDPtr& id) = 0;
    // Puts a document read from the index back into service.
    virtual void reattachDocument(const NodeIDPtr& id) = 0;
    // The documents read from the index and not re-attached, in id order.
    virtual std::vector<boost::shared_ptr<EditableDocument>> getUnattachedDocuments() = 0;
    // Forgets every tracked document (copies stay) and writes an empty index.
    virtual void cleanupAllDocuments() = 0;
    // The documents still being edited, after each was asked to clean up.
    virtual int getDocumentEditCount() = 0;
    // Reads the edit index; the data store calls it once, after every
    // component was registered.
    virtual void load() = 0;
    // Writes the edit index.
    virtual void save() = 0;
};

using EditingManagerPtr = boost::shared_ptr<EditingManager>;
