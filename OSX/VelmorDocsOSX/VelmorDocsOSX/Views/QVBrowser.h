#pragma once

// The column browser over a NodeItemTreeDataSource: each column is a list
// view that createColumn makes, the loading and empty placeholders lie over
// the last column, and a leaf opens no preview column. A folder's column
// opens at its own stored or default width; the columns start at the left
// edge and scroll only as far as they overhang the view.

#include <QtCore/QPointer>
#include <QtWidgets/QColumnView>

#include <functional>
#include <memory>
#include <vector>

class EmptyNodeViewController;
class LoadingNodeViewController;
class NodeItemBrowserCellHelper;
class NodeItemTreeDataSource;
class QMenu;

namespace Pontrel {
class NodeItem;
}

class QVBrowser : public QColumnView {
    Q_OBJECT
public:
    using MenuProvider = std::function<QMenu*(const std::shared_ptr<Pontrel::NodeItem>&, QWidget* parent)>;

    explicit QVBrowser(QWidget* parent = nullptr);
    ~QVBrowser() override;

    NodeItemTreeDataSource* dataSource() const;

    void setDrawEmptyDisplay(bool draw);
    void setDrawLoadingDisplay(bool draw);
    void browseFailed(const QString& message);
    void setFrameOfEmptyDisplay();
    // Made on first use; null before.
    EmptyNodeViewController* emptyView() const { return empty_; }
    LoadingNodeViewController* loadingView() const { return loading_; }
    bool showsEmptyDisplay() const;
    bool showsLoadingDisplay() const;

    // The shown columns, left to right.
    std::vector<QAbstractItemView*> columns() const;
    int lastColumn() const;
    int selectedColumn() const;
    QModelIndex selectionIndexPath() const;
    void setSelectionIndexPath(const QModelIndex& index);
    QModelIndex parentForItemsInColumn(int column) const;
    void reloadColumn(int column);
    void loadColumnZero();
    QRect frameOfColumn(int column) const;
    int columnOf(const QAbstractItemView* view) const;
    bool isSelectedOrLastColumn(const QAbstractItemView* view) const;

    // A right click on a row selects it and gives that row's menu; one in
    // a column below its rows gives the menu of the item selected in the
    // column before it (none for the first column).
    void setMenuProvider(MenuProvider provider) { menuProvider_ = std::move(provider); }
    QMenu* menuForColumn(int column);
    QMenu* menuForRow(const QModelIndex& row);

    bool ignoreModifierKeysWhileDragging() const { return false; }

    // How far to scroll so the column lies wholly in a view of that width,
    // its left edge first when it is the wider; both in the viewport's
    // coordinates.
    static int revealOffset(const QRect& column, int viewportWidth);

protected:
    QAbstractItemView* createColumn(const QModelIndex& rootIndex) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void reset() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class QVBrowserColumn;
    void columnKeyPressed(QAbstractItemView* column, int key);
    void columnContextMenu(QAbstractItemView* column, const QModelIndex& row, const QPoint& globalPos);
    void noticeLastColumn();
    void columnSettled();
    void revealLastColumn();
    void fitScrollToColumns();
    void layOutColumns();
    void highlightPath(QAbstractItemView* column) const;
    std::vector<QModelIndex> columnParents() const;
    QAbstractItemView* viewForParent(const QModelIndex& parent) const;

    EmptyNodeViewController* empty_ = nullptr;
    LoadingNodeViewController* loading_ = nullptr;
    QWidget* preview_ = nullptr;
    std::vector<QPointer<QAbstractItemView>> made_;
    MenuProvider menuProvider_;
    std::unique_ptr<NodeItemBrowserCellHelper> menuHelper_;
    bool revealPosted_ = false;
    int lastColumnSeen_ = -1;
    QModelIndex lastParentSeen_;
};
