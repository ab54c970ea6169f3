#pragma once

// A one-column list of node items its owner hands it, in display order:
// each row is a leaf with the item's display name, 44 points high. The
// owner replaces the items and refreshes; it reads the selection as row
// numbers.

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtWidgets/QListView>

#include <memory>
#include <set>
#include <vector>

namespace Pontrel {
class NodeItem;
}

class SingleColBrowserDelegate : public QAbstractListModel {
    Q_OBJECT
public:
    using Items = std::vector<std::shared_ptr<Pontrel::NodeItem>>;
    static constexpr int RowHeight = 44;

    explicit SingleColBrowserDelegate(QObject* parent = nullptr);

    // Shows the model in the list.
    void setBrowser(QListView* browser);
    QListView* browser() const { return browser_; }
    const Items& nodeItems() const { return nodeItems_; }
    void setNodeItems(Items items) { nodeItems_ = std::move(items); }
    void refreshBrowser();
    std::set<int> selectedNodeItems() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QPointer<QListView> browser_;
    Items nodeItems_;
    // The rows as last shown: the owner replaces nodeItems before it
    // refreshes.
    Items shown_;
};
