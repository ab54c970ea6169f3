/*
 * Presents a tree of node items to a column browser or an outline view as a Qt item model. An
 * index carries the bare item address, and entries_ maps that address to the shared item, its
 * parent and the rows announced to the views. Entries appear lazily: fetchMore lists a folder and
 * index makes the entry of a row that is asked for. Item notices come in through the forwarder and
 * are turned into the row changes between the old and the new list. The same notices switch the
 * browser's loading and empty displays. Uploads and drag and drop resolve their items and pass
 * them to the local store or to action objects.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemUploadTarget.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemDelegate.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include "Keldar/Application.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/UploadAction.h"
#include "Keldar/ServerPreferences.h"
#include "Keldar/Server/Server.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtCore/QSize>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <unordered_set>

// Item notices reach the model through this forwarder, which the items hold
// weakly; the model clears it when it goes.
class NodeItemTreeDataSource::Forwarder : public Pontrel::NodeItemDelegate,
                                          public NodeItemUploadTarget,
                                          public std::enable_shared_from_this<NodeItemTreeDataSource::Forwarder> {
public:
    void uploadFileToServer(const std::vector<std::string>& paths, const ItemPtr& target, const ItemPtr& existing,
                            bool prompt) override
    {
        if (model) {
            model->uploadFileToServer(paths, target, existing, prompt);
        }
    }
    explicit Forwarder(NodeItemTreeDataSource* model) : model(model) {}
    void childrenUpdated(const ItemPtr& item) override
    {
        if (model) {
            model->childrenUpdated(item);
        }
    }
    void myselfUpdated(const ItemPtr& item) override
    {
        if (model) {
            model->myselfUpdated(item);
        }
    }
    void browseFailed(const ItemPtr& item, const std::string& message) override
    {
        if (model) {
            model->browseFailed(item, message);
        }
    }
    // Not owned. The model's destructor sets it to null first, and the forwarding calls test it,
    // so a late notice ends here.
    NodeItemTreeDataSource* model;

    // An item holds one delegate, and another model over the same items
    // (the window's browser and outline) may take it: each model also
    // follows the items it listed through their own notices, once each.
    void watch(const ItemPtr& item)
    {
        Watch& watch = watches_[item.get()];
        // A live match means the subscription exists already. When an address is reused by a new
        // item, the old weak pointer has expired, the comparison fails and the new item gets its
        // own subscription.
        if (watch.item.lock() == item) {
            return;
        }
        if (const auto old = watch.item.lock()) {
            old->childrenUpdated->unsubscribe(watch.subscription);
        }
        watch.item = item;
        // The subscription must not keep the forwarder alive, hence the weak pointer. It needs the
        // forwarder to be owned by a shared pointer already, as the model's constructor arranges.
        watch.subscription = item->childrenUpdated->subscribeOnMain(
            [weak = weak_from_this()](const ItemPtr& updated) {
                // Also when this model is the delegate now: the delegate's
                // call may have gone to the other one, and a second pass
                // over an unchanged list changes no row.
                const auto self = weak.lock();
                if (self && self->model) {
                    self->model->childrenUpdated(updated);
                }
            });
    }
    void unwatchAll()
    {
        for (auto& [raw, watch] : watches_) {
            if (const auto item = watch.item.lock()) {
                item->childrenUpdated->unsubscribe(watch.subscription);
            }
        }
        watches_.clear();
    }

private:
    struct Watch {
        std::weak_ptr<Pontrel::NodeItem> item;
        std::shared_ptr<Halvik::Subscription<ItemPtr>> subscription;
    };
    std::unordered_map<Pontrel::NodeItem*, Watch> watches_;
};

NodeItemTreeDataSource::NodeItemTreeDataSource(QObject* parent)
    : QAbstractItemModel(parent), forwarder_(std::make_shared<Forwarder>(this))
{
}

NodeItemTreeDataSource::~NodeItemTreeDataSource()
{
    // Cleared before anything else is taken down, so that a notice set off by the steps below
    // cannot call into a half-destroyed model.
    forwarder_->model = nullptr;
    forwarder_->unwatchAll();
    // The view may have been given another model since, and that one must stay.
    if (outline_ && outline_->model() == this) {
        outline_->setModel(nullptr);
    }
    if (browser_ && browser_->model() == this) {
        browser_->setModel(nullptr);
    }
    for (auto& [raw, entry] : entries_) {
        // Another model over the same items may have become their delegate, so only a delegate
        // that is still this forwarder is withdrawn.
        if (entry.item->getWeakDelegate() == forwarder_) {
            entry.item->setWeakDelegate(nullptr);
        }
    }
    entries_.clear();
    if (root_) {
        root_->releaseChildren();
    }
    root_.reset();
}

// Made on first use and tried again on the next call if there was none. The menu filter is set
// only on a root obtained here; one given to setRootItem comes as the caller prepared it.
NodeItemTreeDataSource::ItemPtr NodeItemTreeDataSource::rootItem()
{
    if (!root_) {
        root_ = Pontrel::NodeItem::rootItem();
        if (root_) {
            root_->setFilterToShowsInMenu(forMainMenu_);
        }
    }
    return root_;
}

void NodeItemTreeDataSource::setRootItem(ItemPtr item)
{
    beginResetModel();
    // The entries describe the old tree and must go inside the reset, while views hold no usable
    // index. The new root has no entry, so it counts as unlisted and is fetched afresh.
    entries_.clear();
    root_ = std::move(item);
    endResetModel();
}

void NodeItemTreeDataSource::setBrowser(QVBrowser* browser)
{
    browser_ = browser;
}

void NodeItemTreeDataSource::setOutlineView(QTreeView* view)
{
    outline_ = view;
}

Pontrel::NodeItem* NodeItemTreeDataSource::rootPtr() const
{
    // Qt's const queries need the root too, and the first of them may be what creates it.
    return const_cast<NodeItemTreeDataSource*>(this)->rootItem().get();
}

Pontrel::NodeItem* NodeItemTreeDataSource::itemOf(const QModelIndex& index)
{
    // The address is valid as long as entries_ holds the item. Passing it to entryOf is a plain
    // lookup that does not dereference it, so an index of a dropped item gives no entry.
    return index.isValid() ? static_cast<Pontrel::NodeItem*>(index.internalPointer()) : nullptr;
}

NodeItemTreeDataSource::ItemPtr NodeItemTreeDataSource::itemAt(const QModelIndex& index) const
{
    Pontrel::NodeItem* raw = index.isValid() ? itemOf(index) : rootPtr();
    const Entry* entry = entryOf(raw);
    // The root has no entry until fetchMore has run for it, so it is answered from root_. Any
    // other item without an entry gives null.
    return entry ? entry->item : (raw == rootPtr() ? root_ : nullptr);
}

void NodeItemTreeDataSource::adopt(const ItemPtr& item) const
{
    // The model that used an item last becomes its delegate. When a browser and an outline share
    // items they take it from each other, which is why listed items are also watched.
    if (item->getWeakDelegate() != forwarder_) {
        item->setWeakDelegate(forwarder_);
    }
}

NodeItemTreeDataSource::Entry* NodeItemTreeDataSource::entryOf(Pontrel::NodeItem* item) const
{
    const auto found = entries_.find(item);
    return found == entries_.end() ? nullptr : &found->second;
}

NodeItemTreeDataSource::Entry& NodeItemTreeDataSource::entryFor(const ItemPtr& item, Pontrel::NodeItem* parent) const
{
    Entry& entry = entries_[item.get()];
    // The first caller fixes the parent; later calls return the entry unchanged.
    if (!entry.item) {
        entry.item = item;
        entry.parent = parent;
        adopt(item);
    }
    return entry;
}

// Finds the row by searching the parent's shown list, so the cost grows with the folder's size.
// The root gives the invalid index, which is Qt's own notation for the top level. An item whose
// row was not asked for through index has no entry and gives the invalid index as well.
QModelIndex NodeItemTreeDataSource::indexOfItem(Pontrel::NodeItem* item) const
{
    const Entry* entry = entryOf(item);
    if (!entry || item == rootPtr() || !entry->parent) {
        return {};
    }
    const Entry* parent = entryOf(entry->parent);
    if (!parent) {
        return {};
    }
    for (std::size_t row = 0; row < parent->shown.size(); ++row) {
        if (parent->shown[row].get() == item) {
            return createIndex(static_cast<int>(row), 0, item);
        }
    }
    return {};
}

QModelIndex NodeItemTreeDataSource::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent)) {
        return {};
    }
    Pontrel::NodeItem* parentItem = parent.isValid() ? itemOf(parent) : rootPtr();
    const Entry* entry = entryOf(parentItem);
    if (!entry || row >= static_cast<int>(entry->shown.size())) {
        return {};
    }
    const ItemPtr& child = entry->shown[static_cast<std::size_t>(row)];
    // The entry must exist before the index is handed out: parent, data and itemAt resolve the
    // bare pointer through it.
    entryFor(child, parentItem);
    return createIndex(row, column, child.get());
}

QModelIndex NodeItemTreeDataSource::parent(const QModelIndex& child) const
{
    const Entry* entry = entryOf(itemOf(child));
    // Children of the root have the invalid index as their parent, so the root itself never shows
    // as a row.
    if (!entry || !entry->parent || entry->parent == rootPtr()) {
        return {};
    }
    return indexOfItem(entry->parent);
}

int NodeItemTreeDataSource::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children; without this the outline's other
    // columns would repeat the subtree.
    if (parent.column() > 0) {
        return 0;
    }
    const Entry* entry = entryOf(parent.isValid() ? itemOf(parent) : rootPtr());
    // An unlisted folder counts 0 rows here, while hasChildren may still say true; that pair is
    // what makes a view call fetchMore.
    return entry && entry->listed ? static_cast<int>(entry->shown.size()) : 0;
}

int NodeItemTreeDataSource::columnCount(const QModelIndex&) const
{
    // Four columns with an outline view set, one for the browser. The last-column arithmetic in
    // the change signals relies on this value.
    return outline_ ? static_cast<int>(outlineColumns().size()) : 1;
}

bool NodeItemTreeDataSource::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return false;
    }
    const ItemPtr item = itemAt(parent);
    if (!item) {
        return false;
    }
    adopt(item);
    if (!parent.isValid()) {
        return true;
    }
    // The browser asks the leaf state alone, so a folder row costs no
    // listing and an empty folder still gets its (empty) column; the
    // outline asks the count first when the server gave it. A synced
    // folder has none: counting would list every closed folder's
    // documents, so it shows as openable until it is opened.
    if (!outline_) {
        return !item->isLeafItem();
    }
    // Once listed, the rows themselves are the answer, and the server's count is no longer
    // consulted.
    if (const Entry* entry = entryOf(item.get()); entry && entry->listed) {
        return !entry->shown.empty();
    }
    if (const auto node = item->node(); node && node->hasBrowseNodeNumberOfChildren()) {
        return node->getBrowseNodeNumberOfChildren() > 0 && !item->isLeafItem();
    }
    return !item->isLeafItem();
}

bool NodeItemTreeDataSource::canFetchMore(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return false;
    }
    const ItemPtr item = itemAt(parent);
    if (!item) {
        return false;
    }
    const Entry* entry = entryOf(item.get());
    // An empty folder that was listed stays listed, so it is not fetched again and again. Later
    // changes reach it through childrenUpdated.
    if (entry && entry->listed) {
        return false;
    }
    adopt(item);
    return !parent.isValid() || !item->isLeafItem();
}

void NodeItemTreeDataSource::fetchMore(const QModelIndex& parent)
{
    const ItemPtr item = itemAt(parent);
    if (!item) {
        return;
    }
    Entry* known = entryOf(item.get());
    // Only the root can lack an entry here, since itemAt gives null for any other item without
    // one. The null parent fits it.
    Entry& entry = known ? *known : entryFor(item, nullptr);
    if (entry.listed) {
        return;
    }
    // Asked before listed is set: a notice arriving during this call finds the folder unlisted and
    // changes no rows, so the list is not inserted twice.
    Items children = item->children();
    // Must be set before the insertion ends, because rowCount answers 0 for an unlisted folder and
    // would contradict the announced rows.
    entry.listed = true;
    forwarder_->watch(item);
    // Qt requires the last inserted row not to lie before the first; an empty list would announce
    // rows 0 to -1.
    if (children.empty()) {
        return;
    }
    beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
    entry.shown = std::move(children);
    endInsertRows();
}

const std::vector<std::string>& NodeItemTreeDataSource::outlineColumns()
{
    // The position is the column number of the index. headerData's titles follow the same order,
    // so a new column has to be added in both, and in data.
    static const std::vector<std::string> columns{"name", "dateModified", "description", "size"};
    return columns;
}

QVariant NodeItemTreeDataSource::data(const QModelIndex& index, int role) const
{
    const Entry* entry = entryOf(itemOf(index));
    if (!entry) {
        return {};
    }
    const ItemPtr& item = entry->item;
    // Applies to the browser alone; the outline falls through and gets no size hint from the
    // model.
    if (role == Qt::SizeHintRole && !outline_) {
        return QSize(-1, BrowserRowHeight);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    adopt(item);
    const std::string column = outline_ ? outlineColumns()[static_cast<std::size_t>(index.column())] : "name";
    if (column == "name") {
        return QString::fromStdString(item->displayName());
    }
    if (column == "dateModified") {
        return QString::fromStdString(item->lastModifiedDate());
    }
    if (column == "description") {
        return QString::fromStdString(item->supplementaryTextNoSize());
    }
    // A server gives folders a size of 0: a folder shows none, as file
    // managers do.
    return item->isFolder() ? QString() : QString::fromStdString(item->formattedSize());
}

QVariant NodeItemTreeDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The bound comes from outlineColumns and then indexes titles, so the two lists must be
    // equally long.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= static_cast<int>(outlineColumns().size())) {
        return {};
    }
    static const char* const titles[] = {"Name", "Date Modified", "Description", "Size"};
    return QString::fromLatin1(titles[section]);
}

Qt::ItemFlags NodeItemTreeDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        // The invalid index stands for the area outside the rows. Whether a drop is really taken
        // there is decided by canDropMimeData.
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Walks the path from the root, listing folders on the way, and stops at the first item it cannot
// find. For a path of root, A, B where A is row 2 and B is not in A, it gives found true, rows
// holding just 2, and the index of A. Found is false only when the path does not start at this
// model's root.
NodeItemTreeDataSource::PathIndex NodeItemTreeDataSource::indexPathForItem(const Pontrel::NodeItemPath& path)
{
    PathIndex result;
    const ItemPtr root = rootItem();
    const ItemPtr first = path.firstItem();
    if (!root || !first || !root->equals(first)) {
        return result;
    }
    result.found = true;
    QModelIndex parent;
    for (const ItemPtr& wanted : path.tail()) {
        // The level has to be listed before it can be searched; a view may not have opened it yet.
        if (canFetchMore(parent)) {
            fetchMore(parent);
        }
        const Entry* entry = entryOf(parent.isValid() ? itemOf(parent) : root.get());
        if (!entry) {
            break;
        }
        int found = -1;
        for (std::size_t row = 0; row < entry->shown.size(); ++row) {
            // Compared with equals and not by address, since the path may hold other item objects
            // for the same nodes.
            if (entry->shown[row]->equals(wanted)) {
                found = static_cast<int>(row);
                break;
            }
        }
        if (found < 0) {
            break;
        }
        result.rows.push_back(found);
        parent = index(found, 0, parent);
    }
    result.index = parent;
    return result;
}

double NodeItemTreeDataSource::initialWidthForFolder(const ItemPtr& folder) const
{
    const auto preferences = Application::sharedInstance().getServerPreferences();
    const NodePtr node = folder ? NodeItemCore2::nodePtr(*folder) : NodePtr();
    if (!preferences || !node) {
        return DefaultColumnWidth;
    }
    const double stored = preferences->getPreferredWidthForParentNode(node);
    // A stored width of 0 or less counts as none.
    return stored > 0 ? stored : DefaultColumnWidth;
}

void NodeItemTreeDataSource::userResizedFolder(const ItemPtr& folder, double width) const
{
    const auto preferences = Application::sharedInstance().getServerPreferences();
    const NodePtr node = folder ? NodeItemCore2::nodePtr(*folder) : NodePtr();
    if (preferences && node) {
        preferences->setPreferredWidthForParentNode(node, width);
    }
}

// Drops the entries below a folder and marks it unlisted, without telling the views. A caller
// whose folder has announced rows must therefore bracket this with the row-removal calls.
void NodeItemTreeDataSource::forgetBelow(Entry& entry)
{
    for (const ItemPtr& child : entry.shown) {
        const auto found = entries_.find(child.get());
        // Rows that were never asked for have no entry. The parent test leaves alone an entry that
        // belongs to another folder.
        if (found != entries_.end() && found->second.parent == entry.item.get()) {
            // The subtree goes first, because the recursion works on the entry that is erased
            // below.
            forgetBelow(found->second);
            if (child->getWeakDelegate() == forwarder_) {
                child->setWeakDelegate(nullptr);
            }
            entries_.erase(found);
        }
    }
    entry.shown.clear();
    // The folder can be fetched again if it stays in the tree.
    entry.listed = false;
}

// Rows the old and the fresh list share at both ends stay untouched; in
// between, the old rows that are gone are removed (in runs, from the end),
// then the new ones inserted (in runs, from the start); kept rows stay where
// they are, so selections and expansions below them survive. A reordering
// of kept rows is announced as their removal and insertion.
void NodeItemTreeDataSource::applyChildren(Entry& entry, Items fresh)
{
    // Example: from A, B, C, D to A, C, X, D the head is 1 and the tail is 1. C is kept, B is
    // removed as row 1, leaving A, C, D, and X is inserted as row 2.
    const QModelIndex parentIndex = indexOfItem(entry.item.get());
    const std::size_t common = std::min(entry.shown.size(), fresh.size());
    std::size_t head = 0;
    while (head < common && entry.shown[head] == fresh[head]) {
        ++head;
    }
    std::size_t tail = 0;
    // Limited to what the head left over, so no row is counted at both ends. For two equal lists
    // of 2 the head is 2 and the tail stays 0.
    while (tail < common - head
           && entry.shown[entry.shown.size() - 1 - tail] == fresh[fresh.size() - 1 - tail]) {
        ++tail;
    }
    if (head == entry.shown.size() && head == fresh.size()) {
        return;
    }
    const std::size_t freshEnd = fresh.size() - tail;
    // Must run before the kept rows are worked out: it puts the fresh objects into the shown list,
    // so that those rows are then found in freshPos and kept.
    substituteSameNodes(entry, head, entry.shown.size() - tail, fresh, freshEnd);

    std::unordered_map<Pontrel::NodeItem*, std::size_t> freshPos;
    freshPos.reserve(freshEnd - head);
    for (std::size_t i = head; i < freshEnd; ++i) {
        freshPos.emplace(fresh[i].get(), i);
    }
    // Kept rows must keep their order among the fresh ones.
    std::unordered_set<Pontrel::NodeItem*> keep;
    {
        std::size_t last = 0;
        bool any = false;
        for (std::size_t row = head; row < entry.shown.size() - tail; ++row) {
            const auto found = freshPos.find(entry.shown[row].get());
            // Keeps a row only if its fresh position lies after that of the last kept one. From C,
            // A, B to A, B, C the positions are 2, 0, 1, so C alone is kept; A and B are removed
            // as rows 1 to 2 and inserted as rows 0 to 1.
            if (found != freshPos.end() && (!any || found->second > last)) {
                keep.insert(found->first);
                last = found->second;
                any = true;
            }
        }
    }
    const int firstRow = static_cast<int>(head);
    // Going from the end leaves the numbers of the rows still to be visited unchanged by each
    // removal.
    for (int row = static_cast<int>(entry.shown.size() - tail) - 1; row >= firstRow;) {
        if (keep.count(entry.shown[static_cast<std::size_t>(row)].get())) {
            --row;
            continue;
        }
        int first = row;
        while (first > firstRow && !keep.count(entry.shown[static_cast<std::size_t>(first - 1)].get())) {
            --first;
        }
        beginRemoveRows(parentIndex, first, row);
        for (int gone = first; gone <= row; ++gone) {
            const ItemPtr& item = entry.shown[static_cast<std::size_t>(gone)];
            Entry* child = entryOf(item.get());
            if (!child) {
                continue;
            }
            // A removed row loses its listed subtree even when it is only moved, since the views
            // forget everything below it. A moved item keeps its own entry, as it is inserted
            // again; one that is gone gives up delegate and entry.
            forgetBelow(*child);
            if (!freshPos.count(item.get())) {
                if (item->getWeakDelegate() == forwarder_) {
                    item->setWeakDelegate(nullptr);
                }
                entries_.erase(item.get());
            }
        }
        // Erased after the loop, because the loop reads the items through references into this
        // list.
        entry.shown.erase(entry.shown.begin() + first, entry.shown.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    std::size_t at = head;
    while (at < freshEnd) {
        // Up to this position the shown list already equals the fresh one, so the same number is
        // valid in both lists.
        if (at < entry.shown.size() && entry.shown[at] == fresh[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        // Extends the run to the next kept row or to the shared tail, so neighbouring new rows are
        // announced as one insertion.
        while (end < freshEnd && !keep.count(fresh[end].get())) {
            ++end;
        }
        beginInsertRows(parentIndex, static_cast<int>(at), static_cast<int>(end) - 1);
        entry.shown.insert(entry.shown.begin() + static_cast<std::ptrdiff_t>(at),
                           fresh.begin() + static_cast<std::ptrdiff_t>(at),
                           fresh.begin() + static_cast<std::ptrdiff_t>(end));
        endInsertRows();
        at = end;
    }
}

// A regeneration may hand out another item object for a node already
// shown: the row stays, its index moves to the new object (the old one's
// listed rows are removed first, since the new object lists anew).
void NodeItemTreeDataSource::substituteSameNodes(Entry& entry, std::size_t first, std::size_t last,
                                                 const Items& fresh, std::size_t freshEnd)
{
    std::unordered_set<Pontrel::NodeItem*> present;
    for (std::size_t i = first; i < freshEnd; ++i) {
        present.insert(fresh[i].get());
    }
    std::vector<std::size_t> missing;
    for (std::size_t row = first; row < last; ++row) {
        // Only rows whose object is absent from the fresh list need a substitute, and without a
        // node ID there is nothing to look one up by.
        if (!present.count(entry.shown[row].get()) && entry.shown[row]->nodeID()) {
            missing.push_back(row);
        }
    }
    if (missing.empty()) {
        return;
    }
    // Keyed by the ID's hash, which different IDs could share; the equals test below makes the
    // decision.
    std::unordered_multimap<std::int64_t, const ItemPtr*> byNode;
    for (std::size_t i = first; i < freshEnd; ++i) {
        if (const auto id = fresh[i]->nodeID()) {
            byNode.emplace(id->getHashCode(), &fresh[i]);
        }
    }
    std::unordered_set<Pontrel::NodeItem*> taken;
    for (const std::size_t row : missing) {
        // A copy and not a reference, so the old object stays alive after its slot in the list and
        // its entry are gone.
        const ItemPtr old = entry.shown[row];
        const ItemPtr* match = nullptr;
        const auto range = byNode.equal_range(old->nodeID()->getHashCode());
        for (auto at = range.first; at != range.second; ++at) {
            const ItemPtr& candidate = *at->second;
            // An object may stand for one row only, as its address identifies the index.
            // Candidates already used here or already known to the model are therefore passed
            // over.
            if (!taken.count(candidate.get()) && !entryOf(candidate.get()) && candidate->equals(old)) {
                match = &candidate;
                break;
            }
        }
        if (!match) {
            continue;
        }
        taken.insert(match->get());
        const QModelIndex oldIndex = createIndex(static_cast<int>(row), 0, old.get());
        if (Entry* oldEntry = entryOf(old.get())) {
            if (!oldEntry->shown.empty()) {
                // The removal is announced under the old object's index while its entry still
                // exists; after the swap that index would lead nowhere.
                beginRemoveRows(oldIndex, 0, static_cast<int>(oldEntry->shown.size()) - 1);
                forgetBelow(*oldEntry);
                endRemoveRows();
            }
            forgetBelow(*oldEntry);
            entries_.erase(old.get());
        }
        if (old->getWeakDelegate() == forwarder_) {
            old->setWeakDelegate(nullptr);
        }
        entry.shown[row] = *match;
        // The new object needs its entry before views are notified below, as they look up parent
        // and data through it.
        entryFor(*match, entry.item.get());
        for (int column = 0; column < columnCount(); ++column) {
            // Persistent indexes hold selections and expansions. They are moved column by column,
            // because each column has an index of its own.
            changePersistentIndex(createIndex(static_cast<int>(row), column, old.get()),
                                  createIndex(static_cast<int>(row), column, match->get()));
        }
        Q_EMIT dataChanged(createIndex(static_cast<int>(row), 0, match->get()),
                           createIndex(static_cast<int>(row), columnCount() - 1, match->get()));
    }
}

void NodeItemTreeDataSource::refreshRows(Entry& entry)
{
    if (entry.shown.empty()) {
        return;
    }
    const QModelIndex parentIndex = indexOfItem(entry.item.get());
    Q_EMIT dataChanged(index(0, 0, parentIndex),
                     index(static_cast<int>(entry.shown.size()) - 1, columnCount() - 1, parentIndex));
}

void NodeItemTreeDataSource::myselfUpdated(const ItemPtr& item)
{
    if (!item || (!outline_ && !browser_)) {
        return;
    }
    if (item->isFolder()) {
        for (auto& [raw, entry] : entries_) {
            refreshRows(entry);
        }
    } else {
        // A file that is not shown, or whose row was never asked for, has an invalid index and
        // gets no signal.
        const QModelIndex own = indexOfItem(item.get());
        if (own.isValid()) {
            Q_EMIT dataChanged(own, own.siblingAtColumn(columnCount() - 1));
        }
        if (Entry* entry = entryOf(item.get())) {
            refreshRows(*entry);
        }
    }
}

void NodeItemTreeDataSource::childrenUpdated(const ItemPtr& item)
{
    if (!item || (!outline_ && !browser_)) {
        return;
    }
    Entry* entry = entryOf(item.get());
    // A folder that was not listed needs no update, since fetchMore will read its current
    // children. For one notice this may run twice, through the delegate and through the watch; the
    // second pass finds equal lists and returns early.
    if (entry && entry->listed) {
        applyChildren(*entry, item->children());
    }
    if (browser_) {
        placeholdersAfterChildren(item);
    }
}

// The folder of the browser's last column, which is the one the loading, empty and failure
// displays refer to.
NodeItemTreeDataSource::ItemPtr NodeItemTreeDataSource::shownFolder() const
{
    if (!browser_) {
        return nullptr;
    }
    return itemAt(browser_->parentForItemsInColumn(browser_->lastColumn()));
}

void NodeItemTreeDataSource::placeholdersAfterChildren(const ItemPtr& item)
{
    QVBrowser& browser = *browser_;
    const ItemPtr shown = shownFolder();
    if (shown == item && showsAsLoading(item)) {
        browser.setDrawLoadingDisplay(true);
        return;
    }
    // A failed listing's message stays until a browse starts again: a
    // notice that trails the failure must not wipe it at once.
    if (shown == item && item->browseRequestFailed()) {
        return;
    }
    // The placeholder is the shown folder's: another folder's notice (one
    // listed in an earlier column, or one left) must not switch its
    // spinner or its failure message off.
    if (shown == item) {
        browser.setDrawLoadingDisplay(false);
    }
    const ItemPtr root = rootItem();
    // In a search with just the first column open, the empty display follows the search root,
    // whichever item the notice is about.
    if (browser.lastColumn() <= 0 && root && root->isSearch()) {
        drawEmptyDisplay(root, root->numberOfChildren() == 0);
    }
    // Taken before the columns are reloaded and set again after each reload, so the user's
    // selection is kept.
    const QModelIndex selection = browser.selectionIndexPath();
    // The folder may be open in an earlier column than the last, and that column has to be
    // reloaded too.
    for (int column = 0; column <= browser.lastColumn(); ++column) {
        if (itemAt(browser.parentForItemsInColumn(column)) == item) {
            browser.reloadColumn(column);
            if (selection.isValid()) {
                browser.setSelectionIndexPath(selection);
            }
        }
    }
    if (shown == item) {
        drawEmptyDisplay(item, item->numberOfChildren() == 0);
    }
}

void NodeItemTreeDataSource::drawEmptyDisplay(const ItemPtr& shown, bool draw)
{
    browser_->setDrawEmptyDisplay(draw);
    EmptyNodeViewController* empty = browser_->emptyView();
    // The kind matters only while the display is visible, so hiding it stops here.
    if (!draw || !empty) {
        return;
    }
    if (!shown->isSearch()) {
        empty->setKind(EmptyNodeViewController::Kind::EmptyFolder);
        return;
    }
    // Offline only the device's own index was searched.
    const ServerPtr server = Application::sharedInstance().getServer();
    // Having no server at all counts as offline.
    empty->setKind(server && server->isOnline() ? EmptyNodeViewController::Kind::NoSearchResults
                                                : EmptyNodeViewController::Kind::NoSearchResultsOffline);
}

void NodeItemTreeDataSource::browseFailed(const ItemPtr&, const std::string& message)
{
    if (browser_) {
        browser_->browseFailed(QString::fromStdString(message));
    }
}

// Only a folder without children: a browse that leaves a list unchanged
// brings no notice when it ends, so a spinner over a listed folder would
// stay. An empty or a changed list is always announced.
bool NodeItemTreeDataSource::showsAsLoading(const ItemPtr& folder) const
{
    return (folder->isLoadingChildren() || folder->awaitsItsListing()) && folder->children().empty();
}

void NodeItemTreeDataSource::browserDidChangeLastColumn()
{
    const ItemPtr shown = shownFolder();
    if (!shown) {
        return;
    }
    if (showsAsLoading(shown)) {
        // Shown afresh (the spinner takes the empty placeholder's place):
        // the folder before may have left its failure message in the view.
        browser_->setDrawLoadingDisplay(false);
        browser_->setDrawLoadingDisplay(true);
        return;
    }
    // A selected document has no children either; the folder and search test keeps it from being
    // shown as an empty folder.
    drawEmptyDisplay(shown, (shown->isFolder() || shown->isSearch()) && shown->numberOfChildren() == 0);
    browser_->setDrawLoadingDisplay(false);
}

void NodeItemTreeDataSource::viewResized()
{
    if (browser_) {
        browser_->setFrameOfEmptyDisplay();
    }
}

// Returns false only without a target. True means the request was dealt with, which includes the
// user answering No.
bool NodeItemTreeDataSource::uploadFileToServer(const std::vector<std::string>& paths, const ItemPtr& target,
                                                const ItemPtr& existing, bool prompt)
{
    if (!target) {
        return false;
    }
    if (prompt) {
        QStringList names;
        for (const std::string& path : paths) {
            names << QFileInfo(QString::fromStdString(path)).fileName();
        }
        // Both values go in with one call to arg, which replaces the markers in a single pass, so
        // a file name that itself contains %2 stays as it is. Files x.txt and y.txt appear as
        // 'x.txt, y.txt'.
        const std::string question = QStringLiteral("Would you like to upload '%1' to '%2'?")
                                         .arg(names.join(QStringLiteral(", ")),
                                              QString::fromStdString(target->relativePath()))
                                         .toStdString();
        const std::int64_t answer = Pontrel::AlertManager::instance()->showModalAlert(
            "Verify file upload", question, {"Yes", "No"});
        if (answer != Pontrel::AlertManagerOSX::firstButtonResponse) {
            return true;
        }
    }
    Application& app = Application::sharedInstance();
    const auto local = app.getLocalDataStore();
    const NodePtr destination = NodeItemCore2::nodePtr(*target);
    if (!local || !destination) {
        return true;
    }
    // With an existing item, each file copied in below is linked to that item's node as its
    // ancestor; otherwise the files go up without one.
    const NodePtr ancestor = existing ? NodeItemCore2::nodePtr(*existing) : NodePtr();
    for (const std::string& path : paths) {
        const NodePtr node = local->copyFileIntoLocalStore(path);
        if (!node) {
            // A file that cannot be copied into the local store is skipped and the remaining ones
            // are still uploaded.
            continue;
        }
        if (ancestor) {
            local->setAncestorForNode(node, ancestor);
        }
        UploadAction upload(node);
        upload.setServer(app.getServer());
        upload.setDestination(destination);
        upload.setLinkBackToWorkspace(false);
        upload.execute();
    }
    return true;
}

namespace {

// The drop's data as the drop action reads it; the drop owns the data.
class DropPasteboard : public Pasteboard {
public:
    // The data is borrowed from the drop, so this object must not be used once the drop call has
    // returned.
    explicit DropPasteboard(const QMimeData* data) : data_(data) {}
    const QMimeData* mimeData() const override { return data_; }
    // The call takes ownership of the data it is given. A drop is read only, so the data is
    // deleted at once and data_ stays as it was.
    void setMimeData(QMimeData* data) override { delete data; }

private:
    const QMimeData* data_;
};

} // namespace

QStringList NodeItemTreeDataSource::mimeTypes() const
{
    return {QString::fromLatin1(NodeItemPasteboardFormat::kMimeType), QStringLiteral("text/uri-list")};
}

Qt::DropActions NodeItemTreeDataSource::supportedDragActions() const
{
    // Items of the main menu's tree cannot be dragged; mimeData refuses them as well.
    return forMainMenu_ ? Qt::IgnoreAction : Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions NodeItemTreeDataSource::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QMimeData* NodeItemTreeDataSource::mimeData(const QModelIndexList& indexes) const
{
    if (forMainMenu_) {
        return nullptr;
    }
    QModelIndexList rows;
    for (const QModelIndex& index : indexes) {
        // A selected outline row arrives as one index per column, so four columns would otherwise
        // put the same item in four times.
        if (index.column() == 0) {
            rows.push_back(index);
        }
    }
    // Selections come in the order they were made; the dragged items are put in row order instead.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    Items items;
    for (const QModelIndex& index : rows) {
        if (const ItemPtr item = itemAt(index)) {
            items.push_back(item);
        }
    }
    if (items.empty()) {
        return nullptr;
    }
    const auto pasteboard = std::make_shared<DragPasteboard>();
    const auto drag = NodeActionWrapperOSX::createDragActionForNodes(items, pasteboard);
    // Returning null makes the view start no drag.
    if (!drag || !drag->isReadyToOffer()) {
        return nullptr;
    }
    // Executing the action fills the pasteboard, so the data can be taken from it only afterwards.
    drag->execute();
    return pasteboard->dataForDrag();
}

// Qt passes row -1 for a drop on the parent itself and a row of 0 or more for a drop between its
// children. In the browser, a drop on the free area of the first column (row -1, invalid parent)
// goes to the root; the outline refuses it.
NodeItemTreeDataSource::ItemPtr NodeItemTreeDataSource::dropTarget(int row, const QModelIndex& parent) const
{
    if (outline_) {
        // Between two children the folder is the target; the top level none.
        return parent.isValid() ? itemAt(parent) : nullptr;
    }
    if (row >= 0 && !parent.isValid()) {
        return nullptr; // between the rows of the first column
    }
    return itemAt(parent);
}

bool NodeItemTreeDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                             const QModelIndex& parent) const
{
    const ItemPtr target = data ? dropTarget(row, parent) : nullptr;
    if (!target) {
        return false;
    }
    // Built anew for each query and only asked whether it could run; nothing is executed while the
    // pointer hovers.
    const auto drop = NodeActionWrapperOSX::createDropAction(target, std::make_shared<DropPasteboard>(data));
    return drop && drop->isReadyToOffer();
}

bool NodeItemTreeDataSource::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                          const QModelIndex& parent)
{
    const ItemPtr target = data ? dropTarget(row, parent) : nullptr;
    if (!target) {
        return false;
    }
    const auto drop = NodeActionWrapperOSX::createDropAction(target, std::make_shared<DropPasteboard>(data));
    // Checked again at the drop itself, as the earlier answer was given for a different action
    // object.
    if (!drop || !drop->isReadyToOffer()) {
        return false;
    }
    drop->execute();
    return true;
}

QPixmap NodeItemTreeDataSource::composedDragPixmap(const QPixmap& standard, int count, QPoint* hotSpot)
{
    if (count <= 1) {
        return standard;
    }
    const QString caption = QStringLiteral("%1 items being dragged").arg(count);
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const int captionWidth = metrics.horizontalAdvance(caption);
    const int captionHeight = metrics.height();
    // With a standard image of 32 by 32 and a caption 150 wide and 16 high, the result is 153 wide
    // and 48 high.
    const int width = std::max(standard.width(), captionWidth + 3);
    QImage composed(width, standard.height() + captionHeight, QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted below; the inner block does the
        // same for the shadow before it is drawn.
        QPainter painter(&composed);
        painter.setFont(font);
        // The shadow: the caption in black, blurred by spreading it about
        // the offset (0.5, 0.5).
        QImage shadow(composed.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter shade(&shadow);
            shade.setFont(font);
            shade.setPen(QColor(0, 0, 0, 40));
            for (int dx = -5; dx <= 5; dx += 1) {
                for (int dy = -5; dy <= 5; dy += 1) {
                    // Draws the caption at the whole-pixel offsets inside a circle of radius 5.
                    // Each pass is faint (alpha 40), and the overlaps add up to a shadow that is
                    // darker near the letters.
                    if (dx * dx + dy * dy <= 25) {
                        shade.drawText(QPointF(0.5 + dx, metrics.ascent() + 0.5 + dy), caption);
                    }
                }
            }
        }
        // The order matters: the shadow lies under the white caption, and the standard image is
        // painted last, below the caption line.
        painter.drawImage(0, 0, shadow);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(0, metrics.ascent()), caption);
        painter.drawPixmap(0, captionHeight, standard);
    }
    if (hotSpot) {
        // Kept on the standard image, which now lies below the caption.
        *hotSpot += QPoint(0, captionHeight);
    }
    return QPixmap::fromImage(composed);
}
