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

#include <limits>

// What the model knows of a row: the object handed out for it and, once
// counted, its children. Counts are kept until the item's reload, so the
// view sees no change of rows without a signal.
struct NetworkBrowserModel::Row {
    Row* parent = nullptr;
    int row = 0;
    std::shared_ptr<Pontrel::NodeItem> item;
    bool placeholder = false;
    bool counted = false;
    std::vector<std::unique_ptr<Row>> children;
};

NetworkBrowserModel::NetworkBrowserModel(NetworkBrowserWindowController& controller)
    : QAbstractItemModel(&controller), controller_(controller), root_(std::make_unique<Row>())
{
}

NetworkBrowserModel::~NetworkBrowserModel() = default;

NetworkBrowserModel::Row* NetworkBrowserModel::root() const
{
    if (!root_->item) {
        root_->item = controller_.rootItem();
    }
    return root_.get();
}

NetworkBrowserModel::Row* NetworkBrowserModel::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Row*>(index.internalPointer()) : root();
}

int NetworkBrowserModel::countOf(Row& row) const
{
    if (row.placeholder || !row.item) {
        return 0;
    }
    if (!row.counted) {
        const std::int64_t n = row.item->numberOfChildren();
        row.children.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<int>::max())));
        row.counted = true;
    }
    return static_cast<int>(row.children.size());
}

std::shared_ptr<Pontrel::NodeItem> NetworkBrowserModel::itemAt(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    return row ? row->item : nullptr;
}

bool NetworkBrowserModel::isPlaceholder(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    return row && row->placeholder;
}

QModelIndex NetworkBrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    Row* owner = rowOf(parent);
    if (!owner || row < 0 || column < 0 || column >= columnCount() || row >= countOf(*owner)) {
        return {};
    }
    auto& child = owner->children[static_cast<std::size_t>(row)];
    if (!child) {
        child = std::make_unique<Row>();
        child->parent = owner;
        child->row = row;
        child->item = owner->item->childAtIndex(row);
        if (child->item) {
            controller_.handedOut(child->item);
        } else {
            controller_.handedOutPlaceholder();
            child->placeholder = true;
        }
    }
    return createIndex(row, column, child.get());
}

QModelIndex NetworkBrowserModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) {
        return {};
    }
    Row* owner = static_cast<Row*>(child.internalPointer())->parent;
    if (!owner || owner == root_.get()) {
        return {};
    }
    return createIndex(owner->row, 0, owner);
}

int NetworkBrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    Row* row = rowOf(parent);
    return row ? countOf(*row) : 0;
}

int NetworkBrowserModel::columnCount(const QModelIndex&) const
{
    return 3;
}

bool NetworkBrowserModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant NetworkBrowserModel::data(const QModelIndex& index, int role) const
{
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row) {
        return {};
    }
    if (row->placeholder) {
        if (role == Qt::DisplayRole && index.column() == NameColumn) {
            return QStringLiteral("Loading...");
        }
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        return role == Qt::DisplayRole ? QVariant(QString::fromStdString(row->item->displayName())) : QVariant();
    case DescriptionColumn:
        return role == Qt::DisplayRole ? QVariant(QString::fromStdString(row->item->supplementaryTextNoSize()))
                                       : QVariant();
    case AddColumn:
        if (role == Qt::CheckStateRole) {
            return controller_.checked_->count(row->item) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

bool NetworkBrowserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row || row->placeholder || (role != Qt::CheckStateRole && role != Qt::EditRole)) {
        return false;
    }
    if (index.column() == AddColumn) {
        const bool ticked = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
        if (ticked) {
            controller_.checked_->insert(row->item);
        } else {
            controller_.checked_->erase(row->item);
        }
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    }
    if (controller_.outlineView_) {
        controller_.outlineView_->clearSelection();
    }
    controller_.updateAddButtonState();
    return true;
}

Qt::ItemFlags NetworkBrowserModel::flags(const QModelIndex& index) const
{
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row) {
        return Qt::NoItemFlags;
    }
    if (row->placeholder) {
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == AddColumn) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant NetworkBrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const keys[] = {"osx.NetworkBrowser.column.name", "osx.NetworkBrowser.column.description",
                                       "osx.NetworkBrowser.column.add"};
    return section >= 0 && section < 3 ? QVariant(QString::fromStdString(Pontrel::localized(keys[section])))
                                       : QVariant();
}

QModelIndex NetworkBrowserModel::indexOf(Row& row) const
{
    return row.parent ? createIndex(row.row, 0, &row) : QModelIndex();
}

void NetworkBrowserModel::rowsWithItem(Row& from, const std::shared_ptr<Pontrel::NodeItem>& item,
                                       std::vector<Row*>& found) const
{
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

void NetworkBrowserModel::reloadAll()
{
    beginResetModel();
    root_ = std::make_unique<Row>();
    endResetModel();
}

void NetworkBrowserModel::reloadChildrenOf(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    std::vector<Row*> rows;
    rowsWithItem(*root_, item, rows);
    for (Row* row : rows) {
        const QModelIndex at = indexOf(*row);
        if (!row->children.empty()) {
            beginRemoveRows(at, 0, static_cast<int>(row->children.size()) - 1);
            row->children.clear();
            endRemoveRows();
        }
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

void NetworkBrowserModel::reloadRowOf(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    std::vector<Row*> rows;
    rowsWithItem(*root_, item, rows);
    for (Row* row : rows) {
        const QModelIndex first = createIndex(row->row, 0, row);
        Q_EMIT dataChanged(first, first.siblingAtColumn(AddColumn));
    }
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
    outlineView_->setModel(model_);
    outlineView_->setUniformRowHeights(true);
    outlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    connect(addToLibraryButton_, &QPushButton::clicked, this, [this] { addToLibraryClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outlineView_, 1);
    layout->addWidget(buttons);
    windowDidLoad();
}

NetworkBrowserWindowController::~NetworkBrowserWindowController()
{
    forwarder_->window = nullptr;
    for (const Displayed& shown : displayed_) {
        if (const auto* item = std::get_if<std::shared_ptr<Pontrel::NodeItem>>(&shown)) {
            if ((*item)->getWeakDelegate() == forwarder_) {
                (*item)->setWeakDelegate(nullptr);
            }
        }
    }
    if (root_ && root_->getWeakDelegate() == forwarder_) {
        root_->setWeakDelegate(nullptr);
    }
}

void NetworkBrowserWindowController::windowDidLoad()
{
    LocalizationUtil::localizeWindow(this);
    displayed_.clear();
    resetCheckedItems();
}

void NetworkBrowserWindowController::resetCheckedItems()
{
    checked_ = std::make_shared<NetworkBrowserItemSet>();
    updateAddButtonState();
    // The ticks are read when painted.
    outlineView_->viewport()->update();
}

void NetworkBrowserWindowController::updateAddButtonState()
{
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
    return app ? app->getServer() : boost::shared_ptr<Server>();
}

std::shared_ptr<Pontrel::NodeItem> NetworkBrowserWindowController::rootItem()
{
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
    displayed_.emplace_back(item);
    item->setWeakDelegate(forwarder_);
}

std::shared_ptr<NetworkBrowserPlaceholder> NetworkBrowserWindowController::handedOutPlaceholder()
{
    auto placeholder = std::make_shared<NetworkBrowserPlaceholder>();
    displayed_.emplace_back(placeholder);
    return placeholder;
}

void NetworkBrowserWindowController::childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    if (item && root_ && item->equals(root_)) {
        model_->reloadAll();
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
    if (runFinished_) {
        return;
    }
    runFinished_ = true;
    // Held for the call: the delegate may drop this window's last owner.
    const auto delegate = delegate_;
    if (delegate) {
        delegate->browseFinishedWithSelectedNodeItems(items);
    }
}

void NetworkBrowserWindowController::addToLibraryClicked()
{
    finishRun(checked_);
    done(QDialog::Accepted);
}

void NetworkBrowserWindowController::cancelClicked()
{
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
    runFinished_ = false;
    // Logged in since the last run: the root is there now.
    if (!root_ && rootItem()) {
        model_->reloadAll();
    }
    QDialog::showEvent(event);
}

void NetworkBrowserWindowController::closeEvent(QCloseEvent* event)
{
    finishRun(std::make_shared<NetworkBrowserItemSet>());
    QDialog::closeEvent(event);
}
