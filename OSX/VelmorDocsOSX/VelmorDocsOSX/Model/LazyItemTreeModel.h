#pragma once
// LazyItemTreeModel: the bridge's item tree as a Qt model for the location
// choosers, asking an item for a child only when the view shows that row.
// A child the item has counted but not made yet is a placeholder row
// reading "Loading..." in the first column, which cannot be expanded,
// ticked or selected; when the parent reports its children the subclass
// calls reloadChildrenOf (reloadRoot for the root) and the rows are asked
// for again. Counts are kept until such a reload, so the view never sees a
// change of rows without a signal. An invalid index is the root.
//
// Threads: the GUI thread only.

#include <QtCore/QAbstractItemModel>

#include <memory>
#include <vector>

namespace Pontrel {
class NodeItem;
}

class LazyItemTreeModel : public QAbstractItemModel {
public:
    using ItemPtr = std::shared_ptr<Pontrel::NodeItem>;

    LazyItemTreeModel(int columns, QObject* parent);
    ~LazyItemTreeModel() override;

    // The item of a row; null for a placeholder.
    ItemPtr itemAt(const QModelIndex& index) const;
    bool isPlaceholder(const QModelIndex& index) const;

    void reloadAll();
    // The root's notice: reloadAll, unless its rows hold its list as it is
    // now (a browse's start or end announces an unchanged list too, and a
    // reload would close every row the user opened).
    void reloadRoot();
    // Rows that hold the item's list as it is now stay as they are.
    void reloadChildrenOf(const ItemPtr& item);
    void reloadRowOf(const ItemPtr& item);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // The root, asked for until there is one.
    virtual ItemPtr rootItem() const = 0;
    // Each object given to the view, in hand-out order.
    virtual void handedOut(const ItemPtr& item) const = 0;
    virtual void handedOutPlaceholder() const = 0;
    // Whether an item row shows its children.
    virtual bool expandable(Pontrel::NodeItem& item) const = 0;
    virtual QVariant itemData(Pontrel::NodeItem& item, int column, int role) const = 0;
    virtual Qt::ItemFlags itemFlags(Pontrel::NodeItem& item, int column) const = 0;

private:
    struct Row;
    Row* rowOf(const QModelIndex& index) const;
    Row* root() const;
    int countOf(Row& row) const;
    QModelIndex indexOf(Row& row) const;
    void rowsWithItem(Row& from, const ItemPtr& item, std::vector<Row*>& found) const;
    // Whether the row's children are the rows of its item's list as it is
    // now: as many, each made one of the same item, none a placeholder.
    bool holdsListAsNow(const Row& row) const;

    const int columns_;
    std::unique_ptr<Row> root_;
};
