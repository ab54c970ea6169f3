#pragma once
// LeftMenuViewController: the navigation menu in the main window's left
// pane. It builds its tree data source (in main-menu mode) over the data
// store when the window attaches it, drops it at logout, and reports the
// user's choice of place to its navigation delegate.
//
// Threads: the GUI thread only.

#include <QtCore/QObject>

#include <functional>
#include <memory>

class LeftMenuOutlineView;
class NavigateDelegate;
class NodeItemTreeDataSource;
class QMenu;
class QModelIndex;
class QPoint;
class QVNavigationCellHelper;
class QWidget;

namespace Pontrel {
class NodeItem;
class NodeItemPath;
}

class LeftMenuViewController : public QObject {
public:
    LeftMenuViewController();
    ~LeftMenuViewController() override;

    QWidget* view() const;
    LeftMenuOutlineView* outlineView() const { return outlineView_; }
    void select(const std::shared_ptr<Pontrel::NodeItemPath>& path);
    // The outline's action on a chosen row.
    void selected(const QModelIndex& row);
    // A right click at a point of the outline's viewport: the menu of the
    // entry there, which is chosen first; none for a header or below the
    // rows. The menu shown.
    QMenu* rowContextMenu(const QPoint& at);

    // Not owned: the main window, which owns this controller.
    void setNavigate(NavigateDelegate* navigate) { navigate_ = navigate; }
    NavigateDelegate* navigate() const { return navigate_; }
    // What a press on a library row's edit button runs: the application's
    // library manager.
    void setEditLibraries(std::function<void()> editLibraries);

    // A new data source over the current data store.
    void setupDatasource();
    // None detaches the menu from the store.
    void setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource);
    const std::shared_ptr<NodeItemTreeDataSource>& datasource() const { return dataSource_; }
    // Shows the menu's rows again from its data source.
    void reloadOutlineView();

private:
    std::unique_ptr<QWidget> view_;
    LeftMenuOutlineView* outlineView_ = nullptr;
    std::shared_ptr<NodeItemTreeDataSource> dataSource_;
    NavigateDelegate* navigate_ = nullptr;
    // Owns the last menu shown.
    std::unique_ptr<QVNavigationCellHelper> menuHelper_;
    // The entry last handed over or shown as the place.
    std::weak_ptr<Pontrel::NodeItem> chosen_;
};
