/*
 * Shows a tree of nodes in a column browser and keeps it in step with the rest of the program.
 * Clicks and current-row changes go out through browserCellSelected to the navigate delegate as a
 * path from the root, while select brings a path from outside into the browser. The selecting_
 * flag is set during select so that its own changes are not reported back as the user's. Double
 * clicks and OpenExternally events both end in NodeItemOSX::openExternally. Until setupDatasource
 * or setDatasource has supplied a model, the selection methods do nothing or return nothing.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <boost/make_shared.hpp>

#include <algorithm>

// The bus's target: forwards while the controller exists.
class BrowserViewController::Target {
public:
    explicit Target(BrowserViewController* controller) : controller_(controller) {}
    void openedExternally(const EventPtr& event)
    {
        if (controller_) {
            controller_->onNodeOpenedExternally(event);
        }
    }

private:
    // Becomes null by itself when the controller is destroyed, so an event that still reaches the
    // target is dropped.
    QPointer<BrowserViewController> controller_;
};

BrowserViewController::BrowserViewController() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("BrowserView"));
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Owned by view_ as its parent widget; browser_ is only a plain pointer to it and is valid as
    // long as the view is.
    browser_ = new QVBrowser(view_.get());
    browser_->setObjectName(QStringLiteral("ColumnBrowser"));
    layout->addWidget(browser_);
    // The delegate asks for the item through the controller each time and keeps no data source of
    // its own, so the source can be replaced or absent without a new delegate.
    browser_->setItemDelegate(new NodeItemBrowserCell(
        [this](const QModelIndex& index) {
            return dataSource_ && index.isValid() ? dataSource_->itemAt(index) : nullptr;
        },
        browser_));
    LocalizationUtil::localizeView(view_.get());
    // The data source comes with the data store (setupDatasource).
    QObject::connect(browser_, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { browserCellSelected(); });
    QObject::connect(browser_, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex&) { browserCellDoubleClicked(); });
    // Qt cannot tell the drop's target when a drag starts: the drop handler
    // turns a move to another program into a copy.
    browser_->setDragDropMode(QAbstractItemView::DragDrop);
    browser_->setDefaultDropAction(Qt::CopyAction);
    browser_->setSelectionMode(QAbstractItemView::SingleSelection);

    target_ = boost::make_shared<Target>(this);
    EventBusIOS::sharedInstance().subscribe(typeid(ViewEvents::OpenExternally), target_, &Target::openedExternally,
                                            false, true);
}

BrowserViewController::~BrowserViewController()
{
    // Both steps need members that still exist: the bus lets go of the target, then the browser
    // and the data source are detached from each other before either is destroyed.
    EventBusIOS::sharedInstance().unsubscribe(target_);
    setDatasource(nullptr);
}

QWidget* BrowserViewController::view()
{
    return view_.get();
}

void BrowserViewController::setupDatasource()
{
    setDatasource(std::make_shared<NodeItemTreeDataSource>());
}

// Replaces the model, or detaches it when given null. The old source forgets the browser first,
// then the browser takes the new model, and only then may the old source be released.
void BrowserViewController::setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource)
{
    if (dataSource_) {
        dataSource_->setBrowser(nullptr);
    }
    // The browser lets go of the old model before it may go.
    browser_->setModel(dataSource.get());
    dataSource_ = std::move(dataSource);
    if (!dataSource_) {
        return;
    }
    dataSource_->setBrowser(browser_);
    // Arrow keys move the current row without a click.
    QObject::connect(browser_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& current) {
                         // Skips changes made by select, which would otherwise send the delegate a
                         // path that came from outside.
                         if (!selecting_ && current.isValid()) {
                             browserCellSelected();
                         }
                     });
}

void BrowserViewController::browserCellSelected()
{
    if (!dataSource_ || !navigate_) {
        return;
    }
    const QModelIndex current = browser_->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const auto item = dataSource_->itemAt(current);
    if (!item) {
        return;
    }
    // No path means that the item does not lie below the current root, and then nothing is
    // reported.
    if (const auto path = item->pathFromAncestor(dataSource_->rootItem())) {
        navigate_->nodeSelected(path);
    }
}

void BrowserViewController::browserCellDoubleClicked()
{
    const auto item = selectedNode();
    if (!item) {
        return;
    }
    ZYR_ERROR("BrowserViewController", "Got doubleclick on {0}", item->name());
    NodeItemOSX::openExternally(*item);
}

void BrowserViewController::onNodeOpenedExternally(const EventPtr& event)
{
    const auto opened = boost::dynamic_pointer_cast<ViewEvents::OpenExternally>(event);
    // An event of another type or without an id is ignored.
    if (!opened || !opened->getID()) {
        return;
    }
    if (const auto item = NodeItemCore2::createWithPtr(opened->getID(), nullptr)) {
        NodeItemOSX::openExternally(*item);
    }
}

// Shows the given path. An empty path only reloads the first column, and a path with another first
// item makes that item the new root before the lookup, since indexes are found relative to the
// root. A path that is not found leaves the selection as it is.
void BrowserViewController::select(const std::shared_ptr<Pontrel::NodeItemPath>& path)
{
    if (!dataSource_) {
        return;
    }
    if (!path || !path->firstItem()) {
        loadColumnZero();
        return;
    }
    const auto root = dataSource_->rootItem();
    const auto first = path->firstItem();
    if (!root || !root->equals(first)) {
        dataSource_->setRootItem(first);
        loadColumnZero();
    }
    const auto found = dataSource_->indexPathForItem(*path);
    if (!found.index.isValid()) {
        // The root itself: its column alone, nothing chosen in it.
        if (found.found && path->nodeItems().size() == 1) {
            selecting_ = true;
            browser_->selectionModel()->clear();
            loadColumnZero();
            selecting_ = false;
        }
        return;
    }
    // Tells whether the target is an ancestor of the current place, and must run before the
    // selection moves. With A / B / C current, going to A or B is upward; going to C again is not,
    // as the walk starts at the parent.
    bool upward = false;
    for (QModelIndex up = browser_->currentIndex().parent(); up.isValid(); up = up.parent()) {
        upward = upward || up == found.index;
    }
    selecting_ = true;
    browser_->setSelectionIndexPath(found.index);
    if (upward) {
        // Up to a folder whose column is shown, the base only closes the
        // columns after it and keeps the deeper place's scroll: the columns
        // it keeps would end short of the view's right edge.
        const auto shown = browser_->columns();
        QScrollBar* across = browser_->horizontalScrollBar();
        if (!shown.empty()) {
            const QRect last = shown.back()->geometry();
            // The width left empty to the right of the last column. With a viewport of 900 and a
            // last column at x = 500 that is 200 wide, 200 is blank. QRect::right() would be one
            // less than the edge needed here.
            const int blank = browser_->viewport()->width() - (last.x() + last.width());
            if (blank > 0) {
                // Lowering the maximum also pulls the value down to it: a scroll of 350 with 200
                // blank ends at 150, which moves the columns right until they meet the edge. With
                // a scroll of 120 the limit is 0, the far left.
                across->setRange(0, std::max(0, across->value() - blank));
            }
        }
    } else {
        browser_->scrollTo(found.index);
    }
    selecting_ = false;
}

void BrowserViewController::reloadFromRoot()
{
    loadColumnZero();
}

void BrowserViewController::loadColumnZero()
{
    if (dataSource_) {
        browser_->loadColumnZero();
    }
}

// Goes by the current index, whereas selectedNodes goes by the selected rows, so the two can
// differ when a row is current but not selected.
std::shared_ptr<Pontrel::NodeItem> BrowserViewController::selectedNode()
{
    if (!dataSource_) {
        return nullptr;
    }
    const QModelIndex current = browser_->currentIndex();
    return current.isValid() ? dataSource_->itemAt(current) : nullptr;
}

Pontrel::NodeItem::List BrowserViewController::selectedNodes()
{
    Pontrel::NodeItem::List nodes;
    // The view has no selection model until a model has first been set.
    if (!dataSource_ || !browser_->selectionModel()) {
        return nodes;
    }
    for (const QModelIndex& index : browser_->selectionModel()->selectedRows()) {
        // Rows for which the source gives no item are left out, so the list can be shorter than
        // the selection.
        if (auto item = dataSource_->itemAt(index)) {
            nodes.push_back(std::move(item));
        }
    }
    return nodes;
}
