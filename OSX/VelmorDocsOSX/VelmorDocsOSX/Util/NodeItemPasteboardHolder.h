#pragma once
// NodeItemPasteboardHolder: one node item on a pasteboard (the clipboard or
// a drag), and what its node's policy lets it offer: the program's own type
// (copy or move allowed) and plain file URLs for other programs (open-in
// allowed, and the item is a file or a bundle). The plain copy behind the
// URL is made on the first request and kept for the holder's life; the
// node's deletion ends external data and removes the copy.
//
// Threads: made, asked for its offer and released on the GUI thread (the
// offer subscribes to the node's deletion, which the bus wants on main);
// nodeDeleted runs on the thread that raises the deletion. One mutex
// guards the copy and the flag between the two.

#include "Keldar/Security/TemporaryNonsecureFile.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <mutex>

namespace NodeEvents {
class NodeDeleted;
}
namespace Pontrel {
class NodeItem;
}

class NodeItemPasteboardHolder : public boost::enable_shared_from_this<NodeItemPasteboardHolder> {
public:
    struct Offer {
        bool internal = false;
        bool external = false;
    };

    NodeItemPasteboardHolder(std::shared_ptr<Pontrel::NodeItem> item, bool cut, bool usePromises);
    ~NodeItemPasteboardHolder();
    NodeItemPasteboardHolder(const NodeItemPasteboardHolder&) = delete;
    NodeItemPasteboardHolder& operator=(const NodeItemPasteboardHolder&) = delete;

    const std::shared_ptr<Pontrel::NodeItem>& nodeItem() const { return item_; }
    bool cut() const { return cut_; }
    // Kept for the writer's intent; Linux has no file promises, so a drag
    // offers the same file URLs as a copy.
    bool usePromises() const { return usePromises_; }
    bool invalidateExternal() const;

    // What the node's policy allows now; nothing without an item, a node or
    // a policy (a local node). Offering external data subscribes the holder
    // to its node's deletion.
    Offer offer();

    // The plain copy for the file URL: made once, then the same; empty
    // (with a WARN) when none can be made, and after the node's deletion.
    TemporaryNonsecureFilePtr copyFile();

    void nodeDeleted(const boost::shared_ptr<NodeEvents::NodeDeleted>& event);

private:
    const std::shared_ptr<Pontrel::NodeItem> item_;
    const bool cut_;
    const bool usePromises_;

    mutable std::mutex mutex_;
    bool subscribed_ = false;
    bool invalidateExternal_ = false;
    TemporaryNonsecureFilePtr copyFile_;
};
