#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SelectLocationCellView.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LocationOutlineViewCell.h"

#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemDelegate.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

// The items hold their delegate weakly: this forwarder, owned by the view
// and disconnected when it goes.
class SelectLocationCellView::Forwarder : public Pontrel::NodeItemDelegate {
public:
    explicit Forwarder(SelectLocationCellView* view) : view(view) {}
    void childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>& item) override
    {
        if (!view || !item) {
            return;
        }
        const ItemPtr root = view->rootItem();
        if (root && item->equals(root)) {
            view->model_->reloadRoot();
        } else {
            view->model_->reloadChildrenOf(item);
        }
    }
    void myselfUpdated(const std::shared_ptr<Pontrel::NodeItem>& item) override
    {
        if (view && item) {
            view->model_->reloadRowOf(item);
        }
    }
    void browseFailed(const std::shared_ptr<Pontrel::NodeItem>&, const std::string&) override {}
    SelectLocationCellView* view;
};

SelectLocationModel::SelectLocationModel(SelectLocationCellView& view) : LazyItemTreeModel(2, &view), view_(view) {}

SelectLocationModel::ItemPtr SelectLocationModel::rootItem() const
{
    return view_.rootItem();
}

void SelectLocationModel::handedOut(const ItemPtr& item) const
{
    view_.displayed_.push_back(item);
    item->setWeakDelegate(view_.forwarder_);
}

bool SelectLocationModel::expandable(Pontrel::NodeItem& item) const
{
    return (item.isLibrary() || item.isFolder()) && item.numberOfChildren() > 0;
}

QVariant SelectLocationModel::itemData(Pontrel::NodeItem& item, int column, int role) const
{
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (column == NameColumn) {
        return QString::fromStdString(item.displayName());
    }
    if (column == DescriptionColumn) {
        return QString::fromStdString(item.supplementaryTextNoSize());
    }
    return {};
}

Qt::ItemFlags SelectLocationModel::itemFlags(Pontrel::NodeItem& item, int) const
{
    // Only a place a document can be put in takes the selection.
    return item.isFolder() && item.isWritable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QVariant SelectLocationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const keys[] = {"osx.NetworkBrowser.column.name", "osx.NetworkBrowser.column.description"};
    return section >= 0 && section < 2 ? QVariant(QString::fromStdString(Pontrel::localized(keys[section])))
                                       : QVariant();
}

SelectLocationCellView::SelectLocationCellView(QWidget* parent)
    : QWidget(parent), forwarder_(std::make_shared<Forwarder>(this))
{
    model_ = new SelectLocationModel(*this);
    outlineView_ = new QTreeView(this);
    outlineView_->setModel(model_);
    outlineView_->setUniformRowHeights(true);
    outlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    outlineView_->header()->setSectionResizeMode(SelectLocationModel::NameColumn, QHeaderView::Stretch);
    outlineView_->header()->setStretchLastSection(false);
    outlineView_->header()->resizeSection(SelectLocationModel::DescriptionColumn, 180);
    outlineView_->setItemDelegateForColumn(
        SelectLocationModel::NameColumn,
        new LocationOutlineViewCell([this](const QModelIndex& index) { return model_->itemAt(index); }, outlineView_));

    auto* buttons = new QDialogButtonBox(this);
    cancelButton_ = buttons->addButton(QStringLiteral("ios.cancel"), QDialogButtonBox::RejectRole);
    selectButton_ = buttons->addButton(QStringLiteral("osx.SelectLocation.select"), QDialogButtonBox::AcceptRole);
    selectButton_->setEnabled(false);
    connect(selectButton_, &QPushButton::clicked, this, [this] {
        if (onSelect_) {
            onSelect_();
        }
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (onCancel_) {
            onCancel_();
        }
    });
    connect(outlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outlineView_, 1);
    layout->addWidget(buttons);
    LocalizationUtil::localizeView(this);
}

SelectLocationCellView::~SelectLocationCellView()
{
    forwarder_->view = nullptr;
    for (const ItemPtr& item : displayed_) {
        if (item->getWeakDelegate() == forwarder_) {
            item->setWeakDelegate(nullptr);
        }
    }
    const ItemPtr root = rootItem();
    if (root && root->getWeakDelegate() == forwarder_) {
        root->setWeakDelegate(nullptr);
    }
}

SelectLocationCellView::ItemPtr SelectLocationCellView::rootItem()
{
    std::lock_guard lock(rootMutex_);
    if (root_) {
        return root_;
    }
    const ItemPtr top = Pontrel::NodeItem::rootItem();
    if (!top) {
        return nullptr;
    }
    const std::int64_t n = top->numberOfChildren();
    for (std::int64_t i = 0; i < n; ++i) {
        const ItemPtr child = top->childAtIndex(i);
        if (child && child->isLibraryRoot()) {
            child->setFilterToShowsInMenu(false);
            child->setWeakDelegate(forwarder_);
            root_ = child;
            break;
        }
    }
    return root_;
}

void SelectLocationCellView::setRootItem(ItemPtr item)
{
    {
        std::lock_guard lock(rootMutex_);
        root_ = std::move(item);
        if (root_) {
            root_->setWeakDelegate(forwarder_);
        }
    }
    model_->reloadAll();
}

SelectLocationCellView::ItemPtr SelectLocationCellView::selectedLocation() const
{
    const QModelIndexList rows = outlineView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->itemAt(rows.first());
}

void SelectLocationCellView::selectionChanged()
{
    const ItemPtr selected = selectedLocation();
    if (selected) {
        selectButton_->setEnabled(selected->isFolder() && selected->isWritable());
    }
}
