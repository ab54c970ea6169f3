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
// is the regeneration lock of nodeUpdateUI, rawChildren, then _node. Regeneration reuses the item of every identity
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
#include <utility>
#include <vector>

namespace Pontrel {

class NodeItemFactory;
class NodeItemPath;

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
    // the identity, the parent and any further arguments of its own),
    // neither subscribed nor made through the factory.
    template <class T = NodeItem, class... Extra>
    static std::shared_ptr<T> construct(std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent,
                                        Extra&&... extra)
    {
        auto item = std::make_shared<T>(ConstructionKey(), std::move(nodeID), std::move(parent),
                                        std::forward<Extra>(extra)...);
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

    // Texts: without a node the title is the loading text and the node's
    // own texts are empty.
    virtual std::string title();
    virtual std::string name();
    virtual std::string displayName();
    virtual std::string relativePath();
    // The parent's full path joined with relativePath; relativePath alone
    // at the top.
    virtual std::string fullPath();
    // The parent's full path, "/" at the top.
    virtual std::string pathToLocation();
    // From the topmost item of the chain (the one equal to the ancestor,
    // when it is met) down to this item.
    virtual std::shared_ptr<NodeItemPath> pathFromAncestor(const std::shared_ptr<NodeItem>& ancestor);
    virtual std::string location();
    virtual std::string lastModifiedDate();
    virtual std::string downloadedDate();
    virtual bool showsInMenu() const;
    virtual bool showsChildrenInMenu() const;
    // The glyph's code point for a Font Awesome icon, else 0.
    virtual std::int32_t unicodeIcon();
    virtual std::string defaultIcon() const;
    virtual bool shouldShowPreview();
    virtual bool shouldShowLockIcon();
    virtual bool isFolder();
    virtual bool isFile();
    virtual bool isFormSubmenu() const;
    virtual bool isFormLibrary() const;
    virtual bool isLibrary() const;
    virtual bool isLibraryRoot() const;
    // A file or bundle without children.
    virtual bool isLeafItem();
    virtual bool isBrowseLibrary() const;
    // A search listed under a recents group.
    virtual bool isRecentsRangeNode() const;
    virtual bool isRecentsGroupNode() const;
    virtual bool isBrowseRoot() const;
    virtual bool isBrowseNode() const;
    virtual bool isVisible();
    virtual bool shouldShowEditButton() const;
    // A folder the user sees as one document, decided once by its name;
    // the setter fixes the answer.
    virtual bool isBundle();
    virtual void setIsBundle(bool value);
    virtual std::string supplementaryTextNoSize();
    virtual std::string supplementaryText();
    virtual std::string formattedSize();
    virtual std::string fileType();
    virtual std::string contentType();
    // The node waits in the upload queue.
    virtual bool nodeNeedsSync();
    // Both have identities and they are equal; false for no other item.
    virtual bool equals(const std::shared_ptr<const NodeItem>& other) const;
    // Tells the core the user viewed the node.
    virtual void wasViewed();
    virtual std::string description();

    // Searches: the search node's item, without parent, subscribed, with
    // the given context; nothing when any step is missing. The text goes to
    // the core unchanged.
    virtual bool isSearch();
    virtual bool isServerSearch() const;
    virtual bool isContextSearch();
    virtual bool isGlobalSearch();
    virtual std::string userSearch();
    virtual std::shared_ptr<NodeItem> search(const std::string& text);
    static std::shared_ptr<NodeItem> searchGlobal(const std::string& text, const std::shared_ptr<NodeItem>& context);
    static std::shared_ptr<NodeItem> searchServer(const std::string& text, const std::shared_ptr<NodeItem>& context);

    // What the user may do and the state of the node's data, asked of the
    // core at every question (a policy change shows at the next one).
    virtual bool isWritable();
    virtual bool canOpenIn();
    virtual bool canEmail();
    virtual bool canCreateLinks();
    // The server's policy narrowed by the node's channel; nothing without
    // a node, a server or its policy.
    virtual std::shared_ptr<NodePolicy> nodeSecurityPolicy();
    // A new subscribed item, without parent, for the node the download queue
    // fetches now.
    static std::shared_ptr<NodeItem> currentlyRequestedItem();
    virtual bool hasBrowseCachedResult();
    virtual bool dataIsReady();
    // "Complete", the loading percentage of the node being fetched, or
    // "Waiting...".
    virtual std::string downloadStatus();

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
    // A server folder whose rows are still to come: its node not listed
    // yet, a browse of it under way (also before this item has heard of the
    // browse's start), or rows of its node not yet in this item's list. The
    // view's empty placeholder would be wrong for it.
    bool awaitsItsListing();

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
    // Observers of the item's own node re-read, other than the delegate (a
    // path bar showing an item whose delegate is a tree model); dispatched
    // from main after the delegate's myselfUpdated.
    const std::shared_ptr<Halvik::EventDispatcher<std::shared_ptr<NodeItem>>> myselfUpdated;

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
    // A child list is kept or on its way to main; none is made for asking.
    bool hasChildList();
    // The list posted to main and not yet stored there, if any.
    std::optional<List> postedList();
    // Records the list as posted; its number for stored(). None when the
    // children were released after releasesThen was read.
    std::optional<std::uint64_t> post(const List& list, std::uint64_t releasesThen);
    // Main stored the list of that number.
    void stored(std::uint64_t number);
    // How often the children were released; a regeneration notes it when it
    // begins. Released since: main must not store its list, the next read
    // lists anew.
    std::uint64_t releases();
    bool releasedSince(std::uint64_t releasesThen);
    std::string objectDescription() const;

    mutable std::mutex fieldsMutex_;
    std::shared_ptr<NodeID> nodeID_;
    std::shared_ptr<NodeItem> parent_;
    std::shared_ptr<NodeItem> context_;
    // A lock, not std::atomic<std::shared_ptr>: the library's atomic form
    // ends its read side with a relaxed unlock, which the thread sanitizer
    // reports as a race with the next store.
    mutable std::mutex delegateMutex_;
    std::shared_ptr<DelegateBox> delegate_;

    std::atomic<bool> selected_{false};
    std::atomic<bool> filterToShowsInMenu_{false};
    std::atomic<bool> forMainMenu_{false};
    std::atomic<bool> mouseHoverOver_{false};
    std::atomic<bool> subscribedToChildrenEvent_{false};
    std::atomic<bool> generatingChildren_{false};
    std::atomic<bool> browseIsRunning_{false};
    std::atomic<bool> browseRequestFailed_{false};
    // The bus may hand a browse's Finished or Failed over before its
    // Starting: a handled Starting owes a Finished, and a Finished owed
    // nothing, or a Failed before any Starting, marks the next Starting as
    // possibly its late one.
    std::mutex browseEventsMutex_;
    bool finishOwed_ = false;
    bool finishedFirst_ = false;
    bool failedFirst_ = false;

    // nodeUpdateUI regenerates one call at a time per item, in the order
    // main then stores the lists. Until main has stored the list the last
    // one posted, that list is the next one's previous list, so its new
    // item objects are reused and not made twice.
    std::mutex regenerationMutex_;
    std::mutex postedMutex_;
    std::optional<List> posted_;
    std::uint64_t postedCount_ = 0;
    std::uint64_t releases_ = 0;

    Halvik::LazyAtomic<std::shared_ptr<Node>> node_{nullptr};
    Halvik::LazyAtomic<List> rawChildren_{nullptr};

    // Last, so it goes first: no handler starts on a half-destroyed item.
    SubscriptionsEx subscriptions_;
};

// The same node identity. Pointers and containers of items still compare
// the objects.
bool operator==(const NodeItem& left, const NodeItem& right);

} // namespace Pontrel
