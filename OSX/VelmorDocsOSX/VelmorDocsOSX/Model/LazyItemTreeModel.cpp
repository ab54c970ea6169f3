/*
 * Builds a tree of Row objects on demand and gives Qt their addresses as the internal pointers of
 * its indexes. countOf sizes a row's child vector with empty slots, index fills a slot when that
 * child is first asked for, and the other reads go from an index back to its Row. Each Row sits in
 * its own unique_ptr because its address must stay fixed while indexes point to it. The reload
 * methods discard Rows, and do so between Qt's begin and end calls so that views let go of the old
 * indexes.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/LazyItemTreeModel.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <algorithm>
#include <limits>

// What the model knows of a row: the object handed out for it and, once
// counted, its children. Counts are kept until the item's reload, so the
// view sees no change of rows without a signal.
struct LazyItemTreeModel::Row {
    // Null only in the root, which is how indexOf recognises it. A plain pointer is enough, since
    // the parent owns this Row through children.
    Row* parent = nullptr;
    // The position in the parent's children. It is set once, as siblings are only ever dropped and
    // made again together, never shifted.
    int row = 0;
    std::shared_ptr<Pontrel::NodeItem> item;
    bool placeholder = false;
    bool counted = false;
    // The size is the row count given to the view; a null slot is a child that is counted but not
    // asked for yet.
    std::vector<std::unique_ptr<Row>> children;
};

LazyItemTreeModel::LazyItemTreeModel(int columns, QObject* parent)
    : QAbstractItemModel(parent), columns_(columns), root_(std::make_unique<Row>())
{
}

LazyItemTreeModel::~LazyItemTreeModel() = default;

LazyItemTreeModel::Row* LazyItemTreeModel::root() const
{
    // Filled in from a const method: the constness of the unique_ptr does not reach the Row it
    // points to.
    if (!root_->item) {
        root_->item = rootItem();
    }
    return root_.get();
}

LazyItemTreeModel::Row* LazyItemTreeModel::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Row*>(index.internalPointer()) : root();
}

int LazyItemTreeModel::countOf(Row& row) const
{
    // Returns without setting counted, so a root that gets its item later is still counted then.
    if (row.placeholder || !row.item) {
        return 0;
    }
    if (!row.counted) {
        const std::int64_t n = row.item->numberOfChildren();
        // Qt numbers rows with int, so the count is held within that range; a count of -1 becomes
        // 0.
        row.children.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<int>::max())));
        row.counted = true;
    }
    return static_cast<int>(row.children.size());
}

LazyItemTreeModel::ItemPtr LazyItemTreeModel::itemAt(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    return row ? row->item : nullptr;
}

bool LazyItemTreeModel::isPlaceholder(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    return row && row->placeholder;
}

QModelIndex LazyItemTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    Row* owner = rowOf(parent);
    // countOf comes last and does two jobs: it sizes children before the slot is read below, and a
    // count above row proves that owner has an item.
    if (!owner || row < 0 || column < 0 || column >= columnCount() || row >= countOf(*owner)) {
        return {};
    }
    auto& child = owner->children[static_cast<std::size_t>(row)];
    if (!child) {
        child = std::make_unique<Row>();
        child->parent = owner;
        child->row = row;
        child->item = owner->item->childAtIndex(row);
        // The hooks run once for each Row made, not for each index call, because a filled slot
        // skips this block.
        if (child->item) {
            handedOut(child->item);
        } else {
            handedOutPlaceholder();
            child->placeholder = true;
        }
    }
    return createIndex(row, column, child.get());
}

QModelIndex LazyItemTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) {
        return {};
    }
    Row* owner = static_cast<Row*>(child.internalPointer())->parent;
    // Top-level rows report an invalid parent, as the root has no index of its own. Other parents
    // are named in column 0, the only column for which rowCount gives children.
    if (!owner || owner == root_.get()) {
        return {};
    }
    return createIndex(owner->row, 0, owner);
}

int LazyItemTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    Row* row = rowOf(parent);
    return row ? countOf(*row) : 0;
}

int LazyItemTreeModel::columnCount(const QModelIndex&) const
{
    return columns_;
}

bool LazyItemTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return false;
    }
    Row* row = rowOf(parent);
    // expandable is asked before countOf, so an item that does not show its children is not
    // counted here. The root is exempt from that question.
    if (!row || row->placeholder || !row->item || (parent.isValid() && !expandable(*row->item))) {
        return false;
    }
    return countOf(*row) > 0;
}

QVariant LazyItemTreeModel::data(const QModelIndex& index, int role) const
{
    // rowOf would turn an invalid index into the root, which has no cells to show, so that case is
    // caught first.
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row) {
        return {};
    }
    if (row->placeholder) {
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(QStringLiteral("Loading...")) : QVariant();
    }
    return itemData(*row->item, index.column(), role);
}

Qt::ItemFlags LazyItemTreeModel::flags(const QModelIndex& index) const
{
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row) {
        return Qt::NoItemFlags;
    }
    if (row->placeholder) {
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    return itemFlags(*row->item, index.column());
}

QModelIndex LazyItemTreeModel::indexOf(Row& row) const
{
    return row.parent ? createIndex(row.row, 0, &row) : QModelIndex();
}

void LazyItemTreeModel::rowsWithItem(Row& from, const ItemPtr& item,
                                       std::vector<Row*>& found) const
{
    // Walks only Rows already made, so a search loads nothing. The starting row itself is not
    // compared, so a search from root_ never reports the root.
    for (const auto& child : from.children) {
        if (!child || child->placeholder) {
            continue;
        }
        if (child->item == item || child->item->equals(item)) {
            found.push_back(child.get());
        }
        rowsWithItem(*child, item, found);
    }
}

bool LazyItemTreeModel::holdsListAsNow(const Row& row) const
{
    if (!row.counted || !row.item) {
        return false;
    }
    const std::vector<ItemPtr> list = row.item->children();
    if (list.size() != row.children.size()) {
        return false;
    }
    // Compared position by position: held rows A and an empty slot match a list of A and B, while
    // a list of B and A fails at once, so a new order counts as a change.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::unique_ptr<Row>& child = row.children[i];
        if (!child) {
            // Not asked for yet: it is made from the list when it is.
            continue;
        }
        // The same object: another item of the same node is a new list.
        if (child->placeholder || !child->item || child->item != list[i]) {
            return false;
        }
    }
    return true;
}

void LazyItemTreeModel::reloadRoot()
{
    // A root still without an item goes on to reloadAll, after which rootItem is asked again.
    if (root_->item && holdsListAsNow(*root_)) {
        return;
    }
    reloadAll();
}

void LazyItemTreeModel::reloadAll()
{
    beginResetModel();
    root_ = std::make_unique<Row>();
    endResetModel();
}

void LazyItemTreeModel::reloadChildrenOf(const ItemPtr& item)
{
    std::vector<Row*> rows;
    rowsWithItem(*root_, item, rows);
    for (Row* row : rows) {
        if (holdsListAsNow(*row)) {
            continue;
        }
        const QModelIndex at = indexOf(*row);
        if (!row->children.empty()) {
            // Qt takes an inclusive range, so three children are rows 0 to 2. An empty range would
            // end at -1, hence the checks around both the removal and the insertion.
            beginRemoveRows(at, 0, static_cast<int>(row->children.size()) - 1);
            row->children.clear();
            endRemoveRows();
        }
        // Set while the vector is still empty, so a rowCount call made during beginInsertRows
        // answers 0, the old count, and does not fill the vector itself.
        row->counted = true;
        const std::int64_t n = std::clamp<std::int64_t>(row->item->numberOfChildren(), 0,
                                                        std::numeric_limits<int>::max());
        if (n > 0) {
            beginInsertRows(at, 0, static_cast<int>(n) - 1);
            row->children.resize(static_cast<std::size_t>(n));
            endInsertRows();
        }
    }
}

void LazyItemTreeModel::reloadRowOf(const ItemPtr& item)
{
    std::vector<Row*> rows;
    rowsWithItem(*root_, item, rows);
    for (Row* row : rows) {
        const QModelIndex first = createIndex(row->row, 0, row);
        // Covers the whole row: with three columns the range runs from column 0 to column 2. No
        // roles are named, which tells the view that all may have changed.
        Q_EMIT dataChanged(first, first.siblingAtColumn(columns_ - 1));
    }
}

