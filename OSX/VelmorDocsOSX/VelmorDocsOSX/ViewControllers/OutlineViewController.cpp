/*
 * Puts a tree view inside a plain widget and feeds it from a replaceable data source, which is
 * both the view's model and the map between rows and items. A click goes from the current index to
 * an item and on to the navigation delegate as a path from the source's root. select() runs the
 * other way, from a path to a row that it opens up to and makes current. Both record the place in
 * chosen_, which the context menu compares with. Without a data source these routes end early and
 * do nothing.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "Ostrum/Debug/Channel.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

OutlineViewController::OutlineViewController() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("OutlineView"));
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    outline_ = new QTreeView(view_.get());
    outline_->setObjectName(QStringLiteral("OutlineList"));
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outline_->setDragDropMode(QAbstractItemView::DragDrop);
    outline_->setDefaultDropAction(Qt::CopyAction);
    outline_->setUniformRowHeights(true);
    // The lookup reads dataSource_ at each call, so the cell keeps working after the source is
    // replaced or dropped.
    outline_->setItemDelegateForColumn(0, new OutlineViewCell(
                                              [this](const QModelIndex& index) {
                                                  return dataSource_ && index.isValid() ? dataSource_->itemAt(index)
                                                                                        : nullptr;
                                              },
                                              outline_));
    layout->addWidget(outline_);
    QObject::connect(outline_, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { outlineCellSelected(); });
    QObject::connect(outline_, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex&) { outlineViewDoubleClicked(); });
    outline_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(outline_, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { rowContextMenu(at); });
    LocalizationUtil::localizeView(view_.get());
}

OutlineViewController::~OutlineViewController()
{
    // The source is shared and may outlive this controller, so it has to forget the outline before
    // view_ deletes it.
    setDatasource(nullptr);
}

// Gives null when no item lies at the point, when the cell has its context menu turned off, or
// when the item's menu is empty. In the last case the row has already been chosen.
QMenu* OutlineViewController::rowContextMenu(const QPoint& at)
{
    const QModelIndex row = outline_->indexAt(at);
    const auto item = dataSource_ && row.isValid() ? dataSource_->itemAt(row) : nullptr;
    const auto* cell = dynamic_cast<const OutlineViewCell*>(outline_->itemDelegateForColumn(0));
    if (!item || (cell && !cell->contextMenuEnabled())) {
        return nullptr;
    }
    // Chosen as a click would, keeping a selection it is part of: the
    // window's place and its menu commands then agree with the menu. The
    // press before may have selected it already.
    QItemSelectionModel* selection = outline_->selectionModel();
    // With A, B and C selected, a right click on B keeps all three and just makes B current, while
    // one on D selects D alone. The current index has to move in both cases because clickedItem()
    // reads it.
    if (selection && !selection->isRowSelected(row.row(), row.parent())) {
        selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection && outline_->currentIndex() != row) {
        selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    }
    // Navigates just when the place changes; an expired chosen_ counts as a change.
    if (const auto chosen = chosen_.lock(); !chosen || !chosen->equals(item)) {
        outlineCellSelected();
    }
    // popup() returns at once, so the helper that owns the menu must live on in a member.
    // Replacing it here ends the previous menu.
    menuHelper_ = std::make_unique<OutlineViewCellHelper>(nullptr, item);
    QMenu* menu = menuHelper_->contextualMenu();
    if (!menu || menu->isEmpty()) {
        return nullptr;
    }
    menu->popup(outline_->viewport()->mapToGlobal(at));
    return menu;
}

QWidget* OutlineViewController::view()
{
    return view_.get();
}

void OutlineViewController::setupDatasource()
{
    setDatasource(std::make_shared<NodeItemTreeDataSource>());
}

// Replaces the list's model; passing the source already in use works too, as it is detached and
// then attached again.
void OutlineViewController::setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource)
{
    if (dataSource_) {
        dataSource_->setOutlineView(nullptr);
    }
    if (dataSource) {
        dataSource->setOutlineView(outline_);
    }
    // None leaves no rows to show or click.
    outline_->setModel(dataSource.get());
    // This may destroy the old source, so the view must have been given its new model before.
    dataSource_ = std::move(dataSource);
    if (dataSource_) {
        // The names take what the other columns leave: at the header's
        // default width an opened row's name is cut to nothing.
        QHeaderView* header = outline_->header();
        // Section 0 exists once a model with columns is set, so this has to follow setModel().
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

void OutlineViewController::reloadFromRoot()
{
    // A reset also closes opened rows and clears the selection; chosen_ stays as it was.
    outline_->reset();
}

// Uses the current index instead of the one a signal carries, so clicks, double clicks and the
// context menu agree on one row.
std::shared_ptr<Pontrel::NodeItem> OutlineViewController::clickedItem() const
{
    const QModelIndex current = outline_->currentIndex();
    return dataSource_ && current.isValid() ? dataSource_->itemAt(current) : nullptr;
}

void OutlineViewController::outlineCellSelected()
{
    const auto item = clickedItem();
    if (!item || !navigate_) {
        return;
    }
    // Stored before the delegate is called: should that call lead back into select(), the place
    // set there stands.
    chosen_ = item;
    if (const auto path = item->pathFromAncestor(dataSource_->rootItem())) {
        navigate_->nodeSelected(path);
    }
}

void OutlineViewController::outlineViewDoubleClicked()
{
    if (const auto item = clickedItem()) {
        NodeItemOSX::openExternally(*item);
    }
}

void OutlineViewController::select(const std::shared_ptr<Pontrel::NodeItemPath>& path)
{
    if (!dataSource_ || !path || !path->firstItem()) {
        return;
    }
    // Recorded before the lookup, so a place the list cannot show still counts as the chosen one.
    chosen_ = path->lastItem();
    const auto root = dataSource_->rootItem();
    if (!root || !root->equals(path->firstItem())) {
        dataSource_->setRootItem(path->firstItem());
    }
    const auto found = dataSource_->indexPathForItem(*path);
    // The path includes the root, which has no row: root, A, B is three items and needs two rows,
    // and the root alone needs none. A match with fewer rows stopped on the way and counts as not
    // found.
    const std::size_t wanted = path->nodeItems().size() - 1;
    if (!found.found || found.rows.size() != wanted) {
        const auto last = path->lastItem();
        ZYR_WARN("OutlineViewController", "Could not select node {0} as it was not found",
                 last ? last->name() : std::string());
        return;
    }
    // Open every folder on the way so the row shows.
    for (QModelIndex up = found.index.parent(); up.isValid(); up = up.parent()) {
        outline_->expand(up);
    }
    // Moving the selection from code does not emit clicked, so the delegate is not told of a place
    // that was handed in.
    if (found.index.isValid()) {
        outline_->selectionModel()->setCurrentIndex(found.index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        outline_->scrollTo(found.index);
    } else if (outline_->selectionModel()) {
        // The root itself: no row of it is the place.
        outline_->selectionModel()->clear();
        outline_->scrollToTop();
    }
}

Pontrel::NodeItem::List OutlineViewController::selectedNodes()
{
    Pontrel::NodeItem::List nodes;
    if (!dataSource_ || !outline_->selectionModel()) {
        return nodes;
    }
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    // In the order the rows are shown, not the order they were picked.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        // Rows scrolled off above the viewport have negative tops, so tops of -40, 0 and 20 still
        // sort in display order.
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
    for (const QModelIndex& index : rows) {
        if (auto item = dataSource_->itemAt(index)) {
            nodes.push_back(std::move(item));
        }
    }
    return nodes;
}
