#pragma once
// NodeItem: one core node at one place of a displayed tree (column browser,
// outline, main menu, choosers). It holds the node's identity, its parent
// item, the lazily fetched node and the lazily generated list of child
// items, and follows its node's events once subscribed.
//
// Items live in std::shared_ptr and are made only through construct<T>()
// (by create(), child generation, decoding, the class roots and search
// results); an item meant for display is subscribed after it is made. The
// node and the child list are LazyAtomic values whose producers refer to the
// item weakly; a child-list production reads the node too, so the lock order
// is rawChildren, then _node. Regeneration reuses the item of every identity
// still listed, so the views keep their objects.
//
// Threads: the views call on the main thread; event handlers run on the
// event bus's delivery threads and write the flags, so the flags are atomic,
// the identity, parent and context sit behind a small mutex and the
// delegate box is replaced atomically (the last writer wins). Every
// delegate message and every childrenUpdated dispatch is posted to main.
//
// Members are virtual so that derived item classes can override them.

#include "Pontrel/ModelExtensions/NodeItemDelegate.h"
#include "Pontrel/application/SubscriptionsEx.h"
#include "Pontrel/generated/Wrappers/Enums.h"
#include "Pontrel/generated/Wrappers/Forward.h"

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Async/LazyAtomic.h"
#include "Halvik/Async/WeakRef.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

class NodeItemFactory;

class NodeItem : public std::enable_shared_from_this<NodeItem> {
public:
    using List = std::vector<std::shared_ptr<NodeItem>>;
    using DelegateBox = Halvik::WeakRef<NodeItemDelegate>;

    // Only construct<T>() makes one, so every item is shared and has its
    // producers installed before anyone reads it.
    class ConstructionKey {
        friend class NodeItem;
        ConstructionKey() = default;
    };

    NodeItem(ConstructionKey, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent);
    virtual ~NodeItem();
    NodeItem(const NodeItem&) = delete;
    NodeItem& operator=(const NodeItem&) = delete;

    // A new item of class T (NodeItem or derived, constructible from the key,
    // the identity and the parent), neither subscribed nor made through the
    // factory.
    template <class T = NodeItem>
    static std::shared_ptr<T> construct(std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent)
    {
        auto item = std::make_shared<T>(ConstructionKey(), std::move(nodeID), std::move(parent));
        item->installProducers();
        return item;
    }

    virtual std::shared_ptr<NodeID> nodeID() const;
    virtual void setNodeID(std::shared_ptr<NodeID> nodeID);
    virtual std::shared_ptr<NodeItem> parent() const;
    virtual void setParent(std::shared_ptr<NodeItem> parent);
    // The box, present once a delegate was set, even after the delegate went.
    virtual std::shared_ptr<DelegateBox> delegate() const;
    // The delegate the box refers to; empty without a box or once it went.
    virtual std::shared_ptr<NodeItemDelegate> getWeakDelegate() const;
    // Always stores a new box that refers to the delegate weakly.
    virtual void setWeakDelegate(const std::shared_ptr<NodeItemDelegate>& delegate);
    virtual bool selected() const;
    virtual void setSelected(bool value);
    virtual bool filterToShowsInMenu() const;
    virtual void setFilterToShowsInMenu(bool value);
    virtual bool forMainMenu() const;
    virtual void setForMainMenu(bool value);
    virtual bool mouseHoverOver() const;
    virtual void setMouseHoverOver(bool value);
    virtual std::shared_ptr<NodeItem> context() const;
    virtual void setContext(std::shared_ptr<NodeItem> context);
    // The kept node, or a lookup that is kept when it finds one.
    virtual std::shared_ptr<Node> node();
    // A fresh lookup: data store, node factory, node.
    virtual std::shared_ptr<Node> fetchNode() const;

    // Through the installed factory, else a plain item; subscribed.
    static std::shared_ptr<NodeItem> create(const std::shared_ptr<NodeID>& nodeID,
                                            const std::shared_ptr<NodeItem>& parent = nullptr);

    virtual List oldChildren();
    // An empty list when none can be produced.
    virtual List children();
    // No list when the node is unknown, or when a regeneration with a previous
    // list finds the node has never generated one (a background one is asked).
    virtual std::optional<List> generateChildren(bool filter, const std::optional<List>& previous);
    virtual std::shared_ptr<NodeItem> childAtIndex(std::int64_t index);
    virtual std::int64_t numberOfChildren();
    virtual bool isLoadingChildren() const;
    // Drops every list of the subtree, depth first.
    virtual void releaseChildren();

    virtual std::string title();
    virtual std::string name();
    virtual bool showsInMenu() const;
    virtual std::string description();

    // {"nodeID": file name}; an empty object without an identity.
    virtual nlohmann::json encode() const;
    // No item unless "nodeID" holds the text of an identity. The item has no
    // parent, is not subscribed and is not made through the factory.
    static std::shared_ptr<NodeItem> decode(const nlohmann::json& archive);

    virtual void raiseNavigatePathToMe();
    // Subscribes to the node's six events, once for the item's life.
    virtual void subscribeToEvents();
    virtual bool eventIsForUs(const std::shared_ptr<NodeEvent>& event) const;
    virtual void onNodeInvalidatedChildren(const std::shared_ptr<NodeInvalidatedChildren>& event);
    virtual void onNodeBrowseRequestFailed(const std::shared_ptr<NodeBrowseRequestFailed>& event);
    virtual void callDelegateChildrenUpdated();
    virtual void nodeUpdateUI();

    bool subscribedToChildrenEvent() const { return subscribedToChildrenEvent_.load(); }
    bool generatingChildren() const { return generatingChildren_.load(); }
    bool browseIsRunning() const { return browseIsRunning_.load(); }
    bool browseRequestFailed() const { return browseRequestFailed_.load(); }

    // Process-wide, each made on first use under a once-only guard; a first
    // write replaces the initial item at once. Any thread.
    static std::shared_ptr<NodeItem> rootItem();
    static void setRootItem(std::shared_ptr<NodeItem> item);
    static std::shared_ptr<NodeItem> sourceLocationRootItem();
    static void setSourceLocationRootItem(std::shared_ptr<NodeItem> item);
    static std::shared_ptr<NodeItemFactory> nodeItemFactory();
    static void setNodeItemFactory(std::shared_ptr<NodeItemFactory> factory);

    // Observers of child-list changes other than the delegate.
    const std::shared_ptr<Halvik::EventDispatcher<std::shared_ptr<NodeItem>>> childrenUpdated;

protected:
    // The three states of the bundle test's cache.
    enum class BundleState { NotComputed, No, Yes };

    // A delegate box is set, or childrenUpdated has a subscriber.
    bool isObserved() const;
    void resetChildren() { rawChildren_.reset(); }
    std::optional<List> cachedChildren() { return rawChildren_.value(); }

    std::atomic<BundleState> isBundleCache_{BundleState::NotComputed};

private:
    void installProducers();
    void invalidateSelf();
    void onBrowseStarting(const std::shared_ptr<NodeEvent>& event);
    void onBrowseFinished(const std::shared_ptr<NodeEvent>& event);
    std::string objectDescription() const;

    mutable std::mutex fieldsMutex_;
    std::shared_ptr<NodeID> nodeID_;
    std::shared_ptr<NodeItem> parent_;
    std::shared_ptr<NodeItem> context_;
    std::atomic<std::shared_ptr<DelegateBox>> delegate_;

    std::atomic<bool> selected_{false};
    std::atomic<bool> filterToShowsInMenu_{false};
    std::atomic<bool> forMainMenu_{false};
    std::atomic<bool> mouseHoverOver_{false};
    std::atomic<bool> subscribedToChildrenEvent_{false};
    std::atomic<bool> generatingChildren_{false};
    std::atomic<bool> browseIsRunning_{false};
    std::atomic<bool> browseRequestFailed_{false};

    Halvik::LazyAtomic<std::shared_ptr<Node>> node_{nullptr};
    Halvik::LazyAtomic<List> rawChildren_{nullptr};

    // Last, so it goes first: no handler starts on a half-destroyed item.
    SubscriptionsEx subscriptions_;
};

} // namespace Pontrel
