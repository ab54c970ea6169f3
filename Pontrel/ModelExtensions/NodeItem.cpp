/*
 * Builds the tree of items that stands over the core's nodes. An item holds a node ID and gets its
 * node and child list on first use, through producers set by installProducers(). Reading
 * children() thus runs generateChildren(), which asks the node for child IDs and makes an item for
 * each with create(), where the installed factory has first say. releaseChildren() empties the
 * lists again, downwards. Roots and factory are shared by the whole process under one mutex, while
 * each item guards its own fields with separate locks, so old values are let go outside them.
 */
#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Pontrel/ModelExtensions/NodeItemFactory.h"
#include "Pontrel/application/Nodes.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Util/Log.h"

#include <nlohmann/json.hpp>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <unordered_map>

namespace Pontrel {

namespace {

const char* const NotAvailableTitle = "Item is not available, loading.";

// "<Class: 0x…>", as the platform's root object describes itself.
std::string describeObject(const std::type_info& type, const void* address)
{
    int status = 0;
    // The demangled name is allocated with malloc and belongs to the caller, so it is copied
    // before the free. On failure the pointer is null, the raw name is used and free does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", address);
    return "<" + name + ": " + buffer + ">";
}

// The mutex guards the two roots and the factory. Each root has its own once flag, because a slot
// can be null after a setter call and so cannot show whether the root was ever made.
struct ClassState {
    std::mutex mutex;
    std::once_flag rootOnce;
    std::once_flag sourceLocationsOnce;
    std::shared_ptr<NodeItem> rootItem;
    std::shared_ptr<NodeItem> sourceLocationRootItem;
    std::shared_ptr<NodeItemFactory> factory;
};

ClassState& classState()
{
    // Never deleted, so code that still runs while the process exits finds a live mutex.
    static ClassState* state = new ClassState;
    return *state;
}

// The class root in the slot, made once from the identity the core gives.
template <class MakeID>
std::shared_ptr<NodeItem> classRoot(std::once_flag& once, std::shared_ptr<NodeItem>& slot, MakeID makeID)
{
    ClassState& state = classState();
    std::call_once(once, [&] {
        // Made without holding the mutex: create() calls nodeItemFactory(), which locks the same
        // mutex, and taking it twice on one thread would deadlock.
        auto made = NodeItem::create(makeID(), nullptr);
        std::lock_guard<std::mutex> lock(state.mutex);
        slot = std::move(made);
    });
    std::lock_guard<std::mutex> lock(state.mutex);
    return slot;
}

} // namespace

NodeItem::NodeItem(ConstructionKey, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent)
    : childrenUpdated(std::make_shared<Halvik::EventDispatcher<std::shared_ptr<NodeItem>>>())
    , myselfUpdated(std::make_shared<Halvik::EventDispatcher<std::shared_ptr<NodeItem>>>())
    , nodeID_(std::move(nodeID))
    , parent_(std::move(parent))
{
}

NodeItem::~NodeItem()
{
    // Before the fields: no handler finds the item any more.
    subscriptions_.unsubscribeAll();
}

void NodeItem::installProducers()
{
    // The producers belong to the item, so a strong pointer in them would keep the item alive for
    // good. The weak pointer is empty until a shared_ptr owns the item, which is why this cannot
    // run in the constructor.
    const Halvik::WeakRef<NodeItem> weak(weak_from_this());
    node_.setFactory([weak]() -> std::optional<std::shared_ptr<Node>> {
        const auto self = weak.value();
        std::shared_ptr<Node> found = self ? self->fetchNode() : nullptr;
        // A missing node is passed on as no value instead of a null pointer, and node() turns that
        // back into nullptr.
        return found ? std::optional(std::move(found)) : std::nullopt;
    });
    rawChildren_.setFactory([weak]() -> std::optional<List> {
        const auto self = weak.value();
        // No previous list is passed, so lists made through the cell consist of new items.
        return self ? self->generateChildren(self->filterToShowsInMenu(), std::nullopt) : std::nullopt;
    });
}

std::shared_ptr<NodeID> NodeItem::nodeID() const
{
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return nodeID_;
}

void NodeItem::setNodeID(std::shared_ptr<NodeID> nodeID)
{
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    // The parameter leaves with the old ID and is destroyed after the lock guard, so releasing the
    // ID happens with the mutex free.
    nodeID_.swap(nodeID);
}

std::shared_ptr<NodeItem> NodeItem::parent() const
{
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return parent_;
}

void NodeItem::setParent(std::shared_ptr<NodeItem> parent)
{
    // The old parent is released outside the lock: it may be the last holder.
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    parent_.swap(parent);
}

std::shared_ptr<NodeItem::DelegateBox> NodeItem::delegate() const
{
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return delegate_;
}

std::shared_ptr<NodeItemDelegate> NodeItem::getWeakDelegate() const
{
    const auto box = delegate();
    return box ? box->value() : nullptr;
}

void NodeItem::setWeakDelegate(const std::shared_ptr<NodeItemDelegate>& delegate)
{
    // Declared before the lock and so destroyed after it: the old box, swapped in here, is
    // released once the mutex is free.
    auto box = std::make_shared<DelegateBox>(delegate);
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_.swap(box);
}

bool NodeItem::selected() const
{
    return selected_.load();
}
void NodeItem::setSelected(bool value)
{
    selected_.store(value);
}
bool NodeItem::filterToShowsInMenu() const
{
    return filterToShowsInMenu_.load();
}
void NodeItem::setFilterToShowsInMenu(bool value)
{
    filterToShowsInMenu_.store(value);
}
bool NodeItem::forMainMenu() const
{
    return forMainMenu_.load();
}
void NodeItem::setForMainMenu(bool value)
{
    forMainMenu_.store(value);
}
bool NodeItem::mouseHoverOver() const
{
    return mouseHoverOver_.load();
}
void NodeItem::setMouseHoverOver(bool value)
{
    mouseHoverOver_.store(value);
}

std::shared_ptr<NodeItem> NodeItem::context() const
{
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return context_;
}

void NodeItem::setContext(std::shared_ptr<NodeItem> context)
{
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    context_.swap(context);
}

std::shared_ptr<Node> NodeItem::node()
{
    return node_.value().value_or(nullptr);
}

std::shared_ptr<Node> NodeItem::fetchNode() const
{
    return Nodes::getNode(nodeID());
}

std::shared_ptr<NodeItem> NodeItem::create(const std::shared_ptr<NodeID>& nodeID,
                                           const std::shared_ptr<NodeItem>& parent)
{
    std::shared_ptr<NodeItem> item;
    if (const auto factory = nodeItemFactory()) {
        item = factory->createNodeItem(nodeID, parent);
    }
    // A factory may return null for a node it has no item for, and a plain item then takes its
    // place.
    if (!item) {
        item = construct<NodeItem>(nodeID, parent);
    }
    item->subscribeToEvents();
    return item;
}

NodeItem::List NodeItem::oldChildren()
{
    return children();
}

NodeItem::List NodeItem::children()
{
    // Callers see an empty list both for no children and for a list that could not be made.
    // numberOfChildren() reads the cell itself to tell the two apart.
    return rawChildren_.value().value_or(List{});
}

// Lists the children, or returns nullopt when there is no node or no generated list yet. An empty
// list is a real answer. With filter set, an item outside the menus gets an empty list even if its
// node has five children, though the IDs are still requested.
std::optional<NodeItem::List> NodeItem::generateChildren(bool filter, const std::optional<List>& previous)
{
    Halvik::Log::trace([this] { return description(); });
    // isLoadingChildren() reports this flag, so every return below has to clear it first.
    generatingChildren_.store(true);
    const std::shared_ptr<Node> current = node();
    if (!current) {
        generatingChildren_.store(false);
        return std::nullopt;
    }

    // A menu item regenerates synchronously and ignores the filter. Other items regenerate in the
    // background when there is no previous list. With a previous list, a node that has generated
    // its children is read as it stands, and one that has not only gets the request to do so.
    RegenerateMode mode = RegenerateMode::NoRegenerate;
    bool take = !filter;
    if (showsInMenu()) {
        mode = RegenerateMode::RegenerateSync;
        take = true;
    } else if (!previous) {
        mode = RegenerateMode::RegenerateAsync;
    } else if (!current->hasGeneratedChildren()) {
        generatingChildren_.store(false);
        current->regenerateChildrenIfExpiredAsync();
        return std::nullopt;
    }

    const std::shared_ptr<NodeIDList> ids = current->getAllChildIDs(mode);
    const std::vector<std::shared_ptr<NodeID>> entries = ids ? ids->toArray() : std::vector<std::shared_ptr<NodeID>>{};
    List result;
    result.reserve(entries.size());

    // The previous items by their identity's hash, in list order, so that a
    // long list is matched in one pass.
    std::unordered_multimap<std::int64_t, const std::shared_ptr<NodeItem>*> byHash;
    // The map points into the previous list, which stays unchanged for the whole call, so no item
    // needs an extra reference.
    if (take && previous) {
        byHash.reserve(previous->size());
        for (const std::shared_ptr<NodeItem>& item : *previous) {
            if (const auto id = item ? item->nodeID() : nullptr) {
                byHash.emplace(id->getHashCode(), &item);
            }
        }
    }
    const std::shared_ptr<NodeItem> self = shared_from_this();
    for (const std::shared_ptr<NodeID>& id : entries) {
        if (!id || !take) {
            continue;
        }
        const std::shared_ptr<NodeItem>* reused = nullptr;
        // Equal hashes do not prove equal IDs, so equals() decides. Vector elements lie in index
        // order, so the lower address is the earlier entry: if an ID stands at positions 2 and 5
        // of the previous list, the item at 2 is kept.
        const auto [first, last] = byHash.equal_range(id->getHashCode());
        for (auto it = first; it != last; ++it) {
            // The multimap keeps insertion order within one key, but the
            // first in the previous list's order is wanted whatever it keeps.
            if (id->equals((*it->second)->nodeID()) && (!reused || it->second < reused)) {
                reused = it->second;
            }
        }
        if (reused) {
            result.push_back(*reused);
            continue;
        }
        std::shared_ptr<NodeItem> child = create(id, self);
        // Only new children take over this item's filter; reused ones keep the setting they have.
        child->setFilterToShowsInMenu(filterToShowsInMenu());
        result.push_back(std::move(child));
    }
    generatingChildren_.store(false);
    return result;
}

std::shared_ptr<NodeItem> NodeItem::childAtIndex(std::int64_t index)
{
    const List list = children();
    // The size is made signed so that a negative index compares correctly. With three children, 0
    // to 2 give an item, and -1 or 3 give nullptr.
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) {
        return nullptr;
    }
    return list[static_cast<std::size_t>(index)];
}

std::int64_t NodeItem::numberOfChildren()
{
    // Reading the cell may generate the list. The node's own browse count is used only when no
    // list comes back.
    if (const auto list = rawChildren_.value()) {
        return static_cast<std::int64_t>(list->size());
    }
    if (const auto current = node(); current && current->hasBrowseNodeNumberOfChildren()) {
        return current->getBrowseNodeNumberOfChildren();
    }
    return static_cast<std::int64_t>(children().size());
}

bool NodeItem::isLoadingChildren() const
{
    return generatingChildren_.load() || browseIsRunning_.load();
}

void NodeItem::releaseChildren()
{
    // A list on its way to main goes too: stored after the release, it
    // would bring back what was let go (the last session's, at a sign-out).
    {
        // The block ends before the cell is touched, so this mutex is not held while the children
        // are released.
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.reset();
        ++releases_;
    }
    // Only what was listed: reading the cell would list every folder never
    // opened, reading each of its nodes, just to let the list go.
    std::optional<List> list;
    // Moves the list out and leaves the cell empty in one step. The items are then let go when
    // this method ends, not in the middle of the cell's update.
    rawChildren_.getAndUpdate([&](std::optional<List> current) {
        list = std::move(current);
        return std::optional<List>();
    });
    if (!list) {
        return;
    }
    // Parent and children hold each other strongly, so the lists have to be emptied at every level
    // for the items to be freed.
    for (const std::shared_ptr<NodeItem>& child : *list) {
        child->releaseChildren();
    }
}

std::string NodeItem::title()
{
    const auto current = node();
    return current ? current->getTitle() : NotAvailableTitle;
}

std::string NodeItem::name()
{
    return title();
}

bool NodeItem::showsInMenu() const
{
    const auto id = nodeID();
    return id && (id->isMainMenuNode() || id->isMenuRoot());
}

std::string NodeItem::objectDescription() const
{
    // typeid on the object itself gives its actual class, so a subclass is described under its own
    // name.
    return describeObject(typeid(*this), this);
}

std::string NodeItem::description()
{
    if (!node()) {
        return objectDescription() + " - no node available";
    }
    const auto id = nodeID();
    return objectDescription() + " - " + name() + " " + (id ? describeObject(typeid(*id), id.get()) : "(null)");
}

// Stores only the ID, in its file name form. An item without an ID gives an empty object, which
// decode() answers with nullptr.
nlohmann::json NodeItem::encode() const
{
    nlohmann::json archive = nlohmann::json::object();
    if (const auto id = nodeID()) {
        archive["nodeID"] = FilePathPC(slots().NodeID_fileName(id->ptr)).toString();
    }
    return archive;
}

std::shared_ptr<NodeItem> NodeItem::decode(const nlohmann::json& archive)
{
    if (!archive.is_object()) {
        return nullptr;
    }
    const auto found = archive.find("nodeID");
    if (found == archive.end() || !found->is_string()) {
        return nullptr;
    }
    const auto id = NodeID::constructFromFileNameString(found->get<std::string>());
    // The wrapper can exist while the core pointer inside is null, so both are checked before an
    // item is built on it.
    if (!id || id->ptr == NULLPTR) {
        return nullptr;
    }
    // Built directly, without asking the factory and without the event subscription that create()
    // adds.
    auto item = construct<NodeItem>(id, nullptr);
    item->setParent(nullptr);
    item->setForMainMenu(false);
    return item;
}

std::shared_ptr<NodeItem> NodeItem::rootItem()
{
    ClassState& state = classState();
    return classRoot(state.rootOnce, state.rootItem, [] { return MenuSource::getMenuRootID(); });
}

void NodeItem::setRootItem(std::shared_ptr<NodeItem> item)
{
    // Uses up the once flag before the new item goes in. Otherwise the first later rootItem() call
    // would make the default root and overwrite the one set here.
    rootItem();
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.rootItem.swap(item);
}

std::shared_ptr<NodeItem> NodeItem::sourceLocationRootItem()
{
    ClassState& state = classState();
    return classRoot(state.sourceLocationsOnce, state.sourceLocationRootItem,
                     [] { return BrowseSource::getBrowseSourceLocationsID(); });
}

void NodeItem::setSourceLocationRootItem(std::shared_ptr<NodeItem> item)
{
    // Makes the default first, for the same reason as in setRootItem(): a later first read must
    // not replace the item set here.
    sourceLocationRootItem();
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sourceLocationRootItem.swap(item);
}

std::shared_ptr<NodeItemFactory> NodeItem::nodeItemFactory()
{
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Returns a strong reference, so create() can finish with this factory even if another thread
    // replaces it meanwhile.
    return state.factory;
}

void NodeItem::setNodeItemFactory(std::shared_ptr<NodeItemFactory> factory)
{
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Null removes the factory, after which create() builds plain items. Items already made stay
    // as they are.
    state.factory.swap(factory);
}

} // namespace Pontrel
