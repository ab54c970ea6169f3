/*
 * Drives the navigation menu, an outline over a tree of node items, and turns clicks on it into
 * places for the navigation delegate. setupDatasource builds the tree and attaches it through
 * setDatasource. Clicks and right clicks then go through selected, while select works the other
 * way: it moves the current row to match a path and does not call the delegate. Both record the
 * entry in chosen_, which tells the context menu whether its row has already been navigated to.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LeftMenuOutlineView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

LeftMenuViewController::LeftMenuViewController() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("LeftMenuView"));
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    outlineView_ = new LeftMenuOutlineView(view_.get());
    outlineView_->setObjectName(QStringLiteral("LeftMenuOutline"));
    layout->addWidget(outlineView_);
    // Reads dataSource_ at each call, so the outline and its cell delegate follow a later
    // setDatasource without being wired again.
    const auto lookup = [this](const QModelIndex& index) {
        return dataSource_ && index.isValid() ? dataSource_->itemAt(index) : nullptr;
    };
    outlineView_->setItemLookup(lookup);
    outlineView_->setItemDelegate(new MainMenuCell(lookup, outlineView_));
    QObject::connect(outlineView_, &QAbstractItemView::clicked, this, [this](const QModelIndex& row) { selected(row); });
    outlineView_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(outlineView_, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { rowContextMenu(at); });
    LocalizationUtil::localizeView(view_.get());
}

LeftMenuViewController::~LeftMenuViewController()
{
    // dataSource_ is destroyed before view_, so the outline has to let go of the model first.
    setDatasource(nullptr);
}

QMenu* LeftMenuViewController::rowContextMenu(const QPoint& at)
{
    const QModelIndex row = outlineView_->indexAt(at);
    const auto item = dataSource_ && row.isValid() ? dataSource_->itemAt(row) : nullptr;
    // A header is no place and has no actions.
    if (!item || item->showsInMenu()) {
        return nullptr;
    }
    // Chosen as a click would: the window's place and its menu commands
    // then agree with the menu. The press before may have selected it.
    if (outlineView_->currentIndex() != row) {
        outlineView_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    }
    // The current row alone does not show that navigation took place, so chosen_ decides. An
    // expired chosen_, as after its tree was replaced, counts as a different entry.
    if (const auto chosen = chosen_.lock(); !chosen || !chosen->equals(item)) {
        selected(row);
    }
    // popup returns at once, so the helper has to outlive this call; the next usable right click
    // replaces it.
    menuHelper_ = std::make_unique<MainMenuCellHelper>(nullptr, item);
    QMenu* menu = menuHelper_->contextualMenu();
    if (!menu || menu->isEmpty()) {
        return nullptr;
    }
    menu->popup(outlineView_->viewport()->mapToGlobal(at));
    return menu;
}

QWidget* LeftMenuViewController::view() const
{
    return view_.get();
}

void LeftMenuViewController::setEditLibraries(std::function<void()> editLibraries)
{
    outlineView_->setEditLibraries(std::move(editLibraries));
}

void LeftMenuViewController::setupDatasource()
{
    auto source = std::make_shared<NodeItemTreeDataSource>();
    source->setForMainMenu(true);
    setDatasource(std::move(source));
    reloadOutlineView();
    if (dataSource_ && dataSource_->rowCount() > 0) {
        outlineView_->expand(dataSource_->index(0, 0));
    }
    outlineView_->resetMouseRects();
}

void LeftMenuViewController::setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource)
{
    if (dataSource_) {
        dataSource_->setOutlineView(nullptr);
    }
    // The outline gets the new model while dataSource_ still holds the old one. Assigning
    // dataSource_ first could destroy a model the view is still using.
    outlineView_->setModel(dataSource.get());
    dataSource_ = std::move(dataSource);
    if (dataSource_) {
        dataSource_->setOutlineView(outlineView_);
        outlineView_->reset();
    }
}

void LeftMenuViewController::reloadOutlineView()
{
    outlineView_->reset();
}

void LeftMenuViewController::selected(const QModelIndex& row)
{
    const auto item = dataSource_ && row.isValid() ? dataSource_->itemAt(row) : nullptr;
    if (!item) {
        return;
    }
    // This test and the next are independent: a row may fold or unfold, navigate, or do both.
    if (item->showsInMenu()) {
        outlineView_->setAnimated(true);
        outlineView_->setExpanded(row, !outlineView_->isExpanded(row));
    }
    if (!item->showsChildrenInMenu() && navigate_) {
        // The delegate gets a new item made from the node ID, while chosen_ keeps the menu's own
        // item. If none can be made, chosen_ stays as it was.
        const auto place = Pontrel::NodeItem::create(item->nodeID(), nullptr);
        if (place) {
            chosen_ = item;
            navigate_->nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(place));
        }
    }
}

void LeftMenuViewController::select(const std::shared_ptr<Pontrel::NodeItemPath>& path)
{
    // A place the menu does not list leaves no entry chosen.
    chosen_.reset();
    const auto first = path ? path->firstItem() : nullptr;
    if (!first || !dataSource_) {
        return;
    }
    if (!first->nodeID()) {
        return;
    }
    // indexBelow steps through the rows as laid out, so an entry under a collapsed parent is not
    // reached. An empty tree gives an invalid first index and the loop does not start.
    for (QModelIndex index = dataSource_->index(0, 0); index.isValid(); index = outlineView_->indexBelow(index)) {
        const auto item = dataSource_->itemAt(index);
        if (item && item->nodeID() && item->equals(first)) {
            chosen_ = item;
            outlineView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            outlineView_->expand(index);
            return;
        }
    }
}
