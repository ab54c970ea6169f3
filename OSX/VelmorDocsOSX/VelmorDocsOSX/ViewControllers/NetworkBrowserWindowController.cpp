/*
 * Shows a lazily loaded tree of locations in a dialog, lets the user tick items and reports the
 * ticked set to a delegate. The model takes its root from the window and tells it of each item
 * handed out; the window then listens to that item through the Forwarder and turns its events into
 * model reloads. Ticks live in checked_, which the model reads and writes and which drives the Add
 * button. Each showing starts a run, and the first of Add, Cancel, Escape or closing ends it
 * through finishRun.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NetworkBrowserWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LocationOutlineViewCell.h"

#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemDelegate.h"

#include "Keldar/Application.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>


// Three columns, in step with the cases in itemData and the keys in headerData.
NetworkBrowserModel::NetworkBrowserModel(NetworkBrowserWindowController& controller)
    : LazyItemTreeModel(3, &controller), controller_(controller)
{
}

NetworkBrowserModel::ItemPtr NetworkBrowserModel::rootItem() const
{
    return controller_.rootItem();
}

void NetworkBrowserModel::handedOut(const ItemPtr& item) const
{
    controller_.handedOut(item);
}

void NetworkBrowserModel::handedOutPlaceholder() const
{
    controller_.handedOutPlaceholder();
}

bool NetworkBrowserModel::expandable(Pontrel::NodeItem& item) const
{
    return item.numberOfChildren() > 0;
}

QVariant NetworkBrowserModel::itemData(Pontrel::NodeItem& item, int column, int role) const
{
    switch (column) {
    case NameColumn:
        return role == Qt::DisplayRole ? QVariant(QString::fromStdString(item.displayName())) : QVariant();
    case DescriptionColumn:
        return role == Qt::DisplayRole ? QVariant(QString::fromStdString(item.supplementaryTextNoSize())) : QVariant();
    case AddColumn:
        if (role == Qt::CheckStateRole) {
            // The set holds shared pointers, so the reference is turned back into one. This
            // requires the item to be owned by a shared_ptr.
            const auto shared = item.shared_from_this();
            return controller_.checked_->count(shared) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags NetworkBrowserModel::itemFlags(Pontrel::NodeItem&, int column) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only this column can be toggled by the user; the other two just show text.
    if (column == AddColumn) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool NetworkBrowserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const ItemPtr item = index.isValid() ? itemAt(index) : nullptr;
    if (!item || (role != Qt::CheckStateRole && role != Qt::EditRole)) {
        return false;
    }
    if (index.column() == AddColumn) {
        // A check role value is a Qt::CheckState, so only 2 (Checked) ticks the item, while 0 and
        // 1 (PartiallyChecked) untick it. An edit role value is a plain bool.
        const bool ticked = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
        if (ticked) {
            controller_.checked_->insert(item);
        } else {
            controller_.checked_->erase(item);
        }
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    }
    // The window creates the model before the view, so the pointer is tested first.
    if (controller_.outlineView_) {
        controller_.outlineView_->clearSelection();
    }
    // Follows the change to checked_, because the button's text and enabled state come from its
    // size.
    controller_.updateAddButtonState();
    return true;
}

QVariant NetworkBrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // Indexed by column number, so the order must match the column constants. A section outside 0
    // to 2 gives an empty value.
    static const char* const keys[] = {"osx.NetworkBrowser.column.name", "osx.NetworkBrowser.column.description",
                                       "osx.NetworkBrowser.column.add"};
    return section >= 0 && section < 3 ? QVariant(QString::fromStdString(Pontrel::localized(keys[section])))
                                       : QVariant();
}

// The items hold their delegate weakly: this forwarder, which the window
// owns and disconnects when it goes.
class NetworkBrowserWindowController::Forwarder : public Pontrel::NodeItemDelegate {
public:
    explicit Forwarder(NetworkBrowserWindowController* window) : window(window) {}
    void childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>& item) override
    {
        if (window) {
            window->childrenUpdated(item);
        }
    }
    void myselfUpdated(const std::shared_ptr<Pontrel::NodeItem>& item) override
    {
        if (window) {
            window->myselfUpdated(item);
        }
    }
    void browseFailed(const std::shared_ptr<Pontrel::NodeItem>& item, const std::string& message) override
    {
        if (window) {
            window->browseFailed(item, message);
        }
    }
    // Not owning. The window's destructor sets it to null, after which an event that still arrives
    // does nothing.
    NetworkBrowserWindowController* window;
};

NetworkBrowserWindowController::NetworkBrowserWindowController(QWidget* parent)
    : QDialog(parent), forwarder_(std::make_shared<Forwarder>(this)), checked_(std::make_shared<NetworkBrowserItemSet>())
{
    setObjectName(QStringLiteral("NetworkBrowserWindowController"));
    setWindowTitle(QStringLiteral("osx.NetworkBrowser.title"));
    resize(640, 440);
    model_ = new NetworkBrowserModel(*this);
    outlineView_ = new QTreeView(this);
    // The view can ask for rows from here on, which leads to rootItem, handedOut and checked_; the
    // forwarder and the set therefore already exist from the initialiser list.
    outlineView_->setModel(model_);
    // Lets the view measure one row instead of all of them, and holds only while all rows have the
    // same height.
    outlineView_->setUniformRowHeights(true);
    // Rules out text editors only. Clicks on a check box reach setData through the item delegate
    // and still work.
    outlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Otherwise the Add column, being last, would take the spare width that is meant for the name.
    outlineView_->header()->setStretchLastSection(false);
    outlineView_->header()->setSectionResizeMode(NetworkBrowserModel::NameColumn, QHeaderView::Stretch);
    outlineView_->header()->resizeSection(NetworkBrowserModel::DescriptionColumn, 200);
    outlineView_->header()->resizeSection(NetworkBrowserModel::AddColumn, 60);
    auto* cell = new LocationOutlineViewCell([this](const QModelIndex& index) { return model_->itemAt(index); },
                                             outlineView_);
    // Everything here can be ticked, so nothing is greyed; the cell offers
    // no node menu in a chooser.
    cell->setIndicateNonWritable(false);
    cell->setContextMenuEnabled(false);
    outlineView_->setItemDelegateForColumn(NetworkBrowserModel::NameColumn, cell);

    auto* buttons = new QDialogButtonBox(this);
    cancelButton_ = buttons->addButton(QStringLiteral("ios.cancel"), QDialogButtonBox::RejectRole);
    addToLibraryButton_ = buttons->addButton(QStringLiteral("osx.NetworkBrowser.AddToLibrary"),
                                             QDialogButtonBox::AcceptRole);
    addToLibraryButton_->setDefault(true);
    // The buttons are connected directly and the box's accepted and rejected signals are left
    // unconnected, so a click is handled once.
    connect(addToLibraryButton_, &QPushButton::clicked, this, [this] { addToLibraryClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outlineView_, 1);
    layout->addWidget(buttons);
    windowDidLoad();
}

NetworkBrowserWindowController::~NetworkBrowserWindowController()
{
    // Comes first, so that nothing reaches the window while it is being taken down.
    forwarder_->window = nullptr;
    for (const Displayed& shown : displayed_) {
        if (const auto* item = std::get_if<std::shared_ptr<Pontrel::NodeItem>>(&shown)) {
            // An item may have been given another delegate since it was handed out, and that one
            // must stay. Placeholder entries have no delegate and are passed over.
            if ((*item)->getWeakDelegate() == forwarder_) {
                (*item)->setWeakDelegate(nullptr);
            }
        }
    }
    // The root gets its delegate in rootItem and need not be in displayed_, so it is released
    // separately.
    if (root_ && root_->getWeakDelegate() == forwarder_) {
        root_->setWeakDelegate(nullptr);
    }
}

void NetworkBrowserWindowController::windowDidLoad()
{
    // Localising comes before resetCheckedItems, which puts an already translated title on the Add
    // button.
    LocalizationUtil::localizeWindow(this);
    displayed_.clear();
    resetCheckedItems();
}

void NetworkBrowserWindowController::resetCheckedItems()
{
    // A new set instead of clearing the old one: addToLibraryClicked hands out checked_ itself,
    // and a delegate that kept it keeps its items.
    checked_ = std::make_shared<NetworkBrowserItemSet>();
    updateAddButtonState();
    // The ticks are read when painted.
    outlineView_->viewport()->update();
}

void NetworkBrowserWindowController::updateAddButtonState()
{
    // No ticks gives the general title and a disabled button, one tick the single title, and three
    // ticks the multiple title with 3 filled in by arg.
    const std::size_t n = checked_->size();
    QString title;
    if (n == 0) {
        title = QString::fromStdString(Pontrel::localized("osx.NetworkBrowser.AddToLibrary"));
    } else if (n == 1) {
        title = QString::fromStdString(Pontrel::localized("osx.NetworkBrowser.AddSingleToLibrary"));
    } else {
        title = QString::fromStdString(Pontrel::localized("osx.NetworkBrowser.AddMultipleToLibrary"))
                    .arg(static_cast<qulonglong>(n));
    }
    addToLibraryButton_->setText(title);
    addToLibraryButton_->setEnabled(n > 0);
}

boost::shared_ptr<Server> NetworkBrowserWindowController::getServer()
{
    Application* app = getApp();
    // Empty when there is no application object, so callers need only test the result.
    return app ? app->getServer() : boost::shared_ptr<Server>();
}

std::shared_ptr<Pontrel::NodeItem> NetworkBrowserWindowController::rootItem()
{
    // Without a server nothing is cached and null is returned, so each later call tries again.
    // Once made, the root is kept for the window's life.
    if (!root_ && getServer()) {
        root_ = Pontrel::NodeItem::sourceLocationRootItem();
        if (root_) {
            root_->setWeakDelegate(forwarder_);
        }
    }
    return root_;
}

void NetworkBrowserWindowController::handedOut(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    // Keeps the item alive while it is listed. An item handed out twice is listed twice, which
    // does no harm: on the second pass the destructor finds its delegate already cleared.
    displayed_.emplace_back(item);
    item->setWeakDelegate(forwarder_);
}

std::shared_ptr<NetworkBrowserPlaceholder> NetworkBrowserWindowController::handedOutPlaceholder()
{
    auto placeholder = std::make_shared<NetworkBrowserPlaceholder>();
    // The model drops the returned pointer, so this entry is what keeps the placeholder alive.
    displayed_.emplace_back(placeholder);
    return placeholder;
}

void NetworkBrowserWindowController::childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    // Compared with equals and not by address, so an event carrying another object for the same
    // location still counts as the root's.
    if (item && root_ && item->equals(root_)) {
        model_->reloadRoot();
    } else if (item) {
        model_->reloadChildrenOf(item);
    }
}

void NetworkBrowserWindowController::myselfUpdated(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    if (item) {
        model_->reloadRowOf(item);
    }
}

void NetworkBrowserWindowController::browseFailed(const std::shared_ptr<Pontrel::NodeItem>&, const std::string&)
{
    // The rows stay as they are; the chooser shows no failures.
}

void NetworkBrowserWindowController::finishRun(const std::shared_ptr<const NetworkBrowserItemSet>& items)
{
    // One action can arrive here more than once. On closing, closeEvent reports the empty set and
    // QDialog's handler may then call reject, whose report stops here.
    if (runFinished_) {
        return;
    }
    // Set before the delegate is called, so a delegate that closes the window from inside the call
    // gets no second report.
    runFinished_ = true;
    // Held for the call: the delegate may drop this window's last owner.
    const auto delegate = delegate_;
    if (delegate) {
        delegate->browseFinishedWithSelectedNodeItems(items);
    }
}

void NetworkBrowserWindowController::addToLibraryClicked()
{
    // Reports before done, so the delegate has the items by the time finished is emitted. It
    // receives the live set, not a copy.
    finishRun(checked_);
    done(QDialog::Accepted);
}

void NetworkBrowserWindowController::cancelClicked()
{
    // An empty set means nothing was chosen. It cannot be confused with a click on Add, which is
    // disabled while nothing is ticked.
    finishRun(std::make_shared<NetworkBrowserItemSet>());
    done(QDialog::Rejected);
}

void NetworkBrowserWindowController::reject()
{
    // Escape and the close control end the run like Cancel.
    finishRun(std::make_shared<NetworkBrowserItemSet>());
    QDialog::reject();
}

void NetworkBrowserWindowController::showEvent(QShowEvent* event)
{
    // Opens a new run; without this a window shown again would never report. The ticks are not
    // touched here, so they last until resetCheckedItems.
    runFinished_ = false;
    // Logged in since the last run: the root is there now.
    if (!root_ && rootItem()) {
        model_->reloadAll();
    }
    QDialog::showEvent(event);
}

void NetworkBrowserWindowController::closeEvent(QCloseEvent* event)
{
    // Has to precede the base handler, which can hide the dialog and so bring further calls.
    finishRun(std::make_shared<NetworkBrowserItemSet>());
    QDialog::closeEvent(event);
}
