#pragma once
// NodeItemCore2: the core's objects behind a bridge node item, for the
// desktop interface. Free functions: the bridge's item class gains no
// members. The references handed out are copies of the ones in the
// bridge's boxes; the boxes keep theirs.
//
// The plain copies made here are the only way document content leaves the
// program: each call decrypts into a new UUID folder of the non-secure
// folder, and the copy is deleted when its last reference goes (a folder
// copy holds its members). Nothing is cached; keep the reference to reuse.
//
// Threads: as NodeItem (node() may look the node up); the copies are made
// on the caller's thread, each in its own folder, so calls may run at once.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"

#include <memory>

namespace Pontrel {
class NodeItem;
}

namespace NodeItemCore2 {

// A new item of the identity (through the installed item factory,
// subscribed); none for an empty identity.
std::shared_ptr<Pontrel::NodeItem> createWithPtr(const NodeIDPtr& id,
                                                 const std::shared_ptr<Pontrel::NodeItem>& parent = nullptr);
// The item's identity; empty without one.
NodeIDPtr nodeIDPtr(const Pontrel::NodeItem& item);
// The item's node (kept by the item once found); empty when the core knows
// no node of the identity.
NodePtr nodePtr(Pontrel::NodeItem& item);


// The item's tree as plain copies: a folder named by the item's title in a
// new UUID folder (no parent) or in the parent's folder; file children are
// copied under their titles, folder children recursively. A file child
// without node data is skipped with a WARN on "NodeItem". A failed file copy
// (LocalStorage::FileOpenError, e.g. data not on the device yet) is thrown
// to the caller; what was made so far goes with its references.
TemporaryNonsecureFilePtr recursivelyCopyOut(Pontrel::NodeItem& item, const TemporaryNonsecureFilePtr& parent);
// A plain copy of the item: a bundle's tree, else the document under the
// node's file name. Empty without a node, for data not on the device, or on
// any failure.
TemporaryNonsecureFilePtr temporaryFileForPreview(Pontrel::NodeItem& item);
// Whether the node is a bundle folder (false for an empty node or id).
bool isBundleStatic(const NodePtr& node);

} // namespace NodeItemCore2
