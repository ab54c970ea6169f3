/*
 * Shows a flat list of node items as an icon grid and keeps a separate frame widget over the
 * current icon. Items enter through updateIcons, either from a caller or from reloadFromRoot, and
 * are kept twice: in icons_ for readers and in the grid model for the list view. The frame does
 * not follow the view by itself, so placeSelectionBox runs on a new current index, a model reset
 * and a vertical scroll.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/IconViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/IconViewBox.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

// The icons as rows: the name and the item's icon.
class IconViewController::IconGridModel : public QAbstractListModel {
public:
    explicit IconGridModel(QObject* parent) : QAbstractListModel(parent) {}

    void setItems(Pontrel::NodeItem::List items)
    {
        // The swap must sit between the two reset calls: views drop their old indexes and read the
        // rows anew when the reset ends.
        beginResetModel();
        items_ = std::move(items);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A flat list has rows only under the invalid root index. With 5 items the root answers 5,
        // and the index of row 2 answers 0.
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A null entry still takes up a row but shows nothing: of 3 items with the second null,
        // row 1 is blank.
        if (!index.isValid() || index.row() >= static_cast<int>(items_.size()) || !items_[index.row()]) {
            return {};
        }
        Pontrel::NodeItem& item = *items_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(item.name());
        }
        if (role == Qt::DecorationRole) {
            return NodeItemOSX::icon(item);
        }
        return {};
    }

private:
    Pontrel::NodeItem::List items_;
};

IconViewController::IconViewController()
    : view_(std::make_unique<QWidget>()), dataSource_(std::make_shared<NodeItemTreeDataSource>())
{
    view_->setObjectName(QStringLiteral("IconView"));
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    collectionView_ = new QListView(view_.get());
    collectionView_->setObjectName(QStringLiteral("IconGrid"));
    collectionView_->setViewMode(QListView::IconMode);
    collectionView_->setResizeMode(QListView::Adjust);
    collectionView_->setMovement(QListView::Static);
    collectionView_->setIconSize(QSize(64, 64));
    collectionView_->setGridSize(QSize(110, 100));
    collectionView_->setWordWrap(true);
    collectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
    collectionView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A child of the controller, so it outlives view_: members are destroyed before the QObject
    // base deletes its children.
    grid_ = new IconGridModel(this);
    collectionView_->setModel(grid_);
    layout->addWidget(collectionView_);
    box_ = new IconViewBox(collectionView_->viewport());
    box_->hide();
    QObject::connect(collectionView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this] { placeSelectionBox(); });
    // A reset clears the current index without emitting currentChanged, so the frame needs this
    // signal too. Connected after setModel, it runs once the view has handled the reset itself.
    QObject::connect(grid_, &QAbstractItemModel::modelReset, this, [this] { placeSelectionBox(); });
    QObject::connect(collectionView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { placeSelectionBox(); });
    LocalizationUtil::localizeView(view_.get());
}

IconViewController::~IconViewController() = default;

QWidget* IconViewController::view()
{
    return view_.get();
}

QAbstractItemModel* IconViewController::iconArrayController() const
{
    return grid_;
}

void IconViewController::updateIcons(Pontrel::NodeItem::List items)
{
    // Copied before the list is moved into the grid on the next line.
    icons_ = items;
    grid_->setItems(std::move(items));
    // Emitted last, so a listener finds both icons_ and the grid up to date.
    Q_EMIT receivedContent();
}

void IconViewController::reloadFromRoot()
{
    // Without a data source or a root the grid is emptied, and receivedContent is still emitted.
    const auto root = dataSource_ ? dataSource_->rootItem() : nullptr;
    updateIcons(root ? root->children() : Pontrel::NodeItem::List());
}

void IconViewController::placeSelectionBox()
{
    const QModelIndex current = collectionView_->currentIndex();
    box_->setSelected(current.isValid());
    if (!current.isValid()) {
        box_->hide();
        return;
    }
    // visualRect answers in viewport coordinates, which fit because the frame is a child of the
    // viewport.
    box_->setGeometry(collectionView_->visualRect(current));
    box_->show();
}
