#pragma once
// IconViewController: the children of its data source's root item as a
// grid of icons with their names. The main window makes it beside its
// other content views and never shows it.
//
// Threads: the GUI thread only.

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QObject>

#include <memory>

class IconViewBox;
class NodeItemTreeDataSource;
class QAbstractItemModel;
class QListView;
class QWidget;

class IconViewController : public QObject {
    Q_OBJECT
public:
    IconViewController();
    ~IconViewController() override;

    QWidget* view();
    QListView* collectionView() const { return collectionView_; }
    // Its own, made with it.
    const std::shared_ptr<NodeItemTreeDataSource>& datasource() const { return dataSource_; }
    void setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    // The grid's content: one row per icon.
    QAbstractItemModel* iconArrayController() const;
    const Pontrel::NodeItem::List& icons() const { return icons_; }
    // The frame round the selected icon.
    IconViewBox* selectionBox() const { return box_; }

    // Shows the items, then tells whoever listens that content arrived.
    void updateIcons(Pontrel::NodeItem::List items);
    // The root item's children as the root has them now.
    void reloadFromRoot();

Q_SIGNALS:
    void receivedContent();

private:
    void placeSelectionBox();

    std::unique_ptr<QWidget> view_;
    QListView* collectionView_ = nullptr;
    IconViewBox* box_ = nullptr;
    class IconGridModel;
    IconGridModel* grid_ = nullptr;
    std::shared_ptr<NodeItemTreeDataSource> dataSource_;
    Pontrel::NodeItem::List icons_;
};
