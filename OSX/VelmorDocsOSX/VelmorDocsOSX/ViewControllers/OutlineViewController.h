#pragma once
// OutlineViewController: the outline list of the main window's content
// area. It builds its tree data source over the data store when the window
// attaches it, drops it at logout, and reports the user's choice of place
// to its navigation delegate.
//
// Threads: the GUI thread only.

#include "Pontrel/ModelExtensions/NodeItemPathViewController.h"

#include <QtCore/QObject>

#include <memory>

class NavigateDelegate;
class NodeItemTreeDataSource;
class QMenu;
class QPoint;
class QTreeView;
class QVNavigationCellHelper;
class QWidget;

class OutlineViewController : public QObject, public Pontrel::NodeItemPathViewController {
public:
    OutlineViewController();
    ~OutlineViewController() override;

    QWidget* view() override;
    void select(const std::shared_ptr<Pontrel::NodeItemPath>& path) override;
    Pontrel::NodeItem::List selectedNodes() override;

    // Not owned: the main window, which owns this controller.
    void setNavigate(NavigateDelegate* navigate) { navigate_ = navigate; }
    NavigateDelegate* navigate() const { return navigate_; }

    // A new data source over the current data store.
    void setupDatasource();
    // None detaches the list from the store.
    void setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource);
    const std::shared_ptr<NodeItemTreeDataSource>& datasource() const { return dataSource_; }
    void reloadFromRoot();
    QTreeView* outlineView() const { return outline_; }

    // The list's actions: a click, and a double click.
    void outlineCellSelected();
    void outlineViewDoubleClicked();
    // A right click at a point of the list's viewport: the menu of the row
    // there, which is chosen first; none below the rows. The menu shown.
    QMenu* rowContextMenu(const QPoint& at);

private:
    std::shared_ptr<Pontrel::NodeItem> clickedItem() const;

    std::unique_ptr<QWidget> view_;
    QTreeView* outline_ = nullptr;
    std::shared_ptr<NodeItemTreeDataSource> dataSource_;
    NavigateDelegate* navigate_ = nullptr;
    // Owns the last menu shown.
    std::unique_ptr<QVNavigationCellHelper> menuHelper_;
    // The place last handed over or shown.
    std::weak_ptr<Pontrel::NodeItem> chosen_;
};
