#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SingleColBrowserDelegate.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QSize>

SingleColBrowserDelegate::SingleColBrowserDelegate(QObject* parent) : QAbstractListModel(parent) {}

void SingleColBrowserDelegate::setBrowser(QListView* browser)
{
    browser_ = browser;
    if (browser_) {
        browser_->setModel(this);
        browser_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        browser_->setUniformItemSizes(true);
    }
}

void SingleColBrowserDelegate::refreshBrowser()
{
    beginResetModel();
    shown_ = nodeItems_;
    endResetModel();
}

std::set<int> SingleColBrowserDelegate::selectedNodeItems() const
{
    std::set<int> rows;
    if (browser_ && browser_->selectionModel()) {
        for (const QModelIndex& index : browser_->selectionModel()->selectedRows()) {
            rows.insert(index.row());
        }
    }
    return rows;
}

int SingleColBrowserDelegate::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant SingleColBrowserDelegate::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) {
        return {};
    }
    const auto& item = shown_[static_cast<std::size_t>(index.row())];
    if (role == Qt::SizeHintRole) {
        return QSize(-1, RowHeight);
    }
    if (role == Qt::DisplayRole && item) {
        return QString::fromStdString(item->displayName());
    }
    return {};
}
