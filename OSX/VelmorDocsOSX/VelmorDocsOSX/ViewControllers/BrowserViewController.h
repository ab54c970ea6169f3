#pragma once
// BrowserViewController: the column browser of the main window's content
// area. It builds its tree data source over the data store when the window
// attaches it, drops it at logout, and reports the user's choice of place
// to its navigation delegate.
//
// Threads: the GUI thread only.

#include "Pontrel/ModelExtensions/NodeItemPathViewController.h"
#include "Ostrum/Event.h"

#include <QtCore/QObject>

#include <boost/shared_ptr.hpp>

#include <memory>

class NavigateDelegate;
class NodeItemTreeDataSource;
class QModelIndex;
class QVBrowser;
class QWidget;

class BrowserViewController : public QObject, public Pontrel::NodeItemPathViewController {
public:
    BrowserViewController();
    ~BrowserViewController() override;

    QWidget* view() override;
    QVBrowser* browser() const { return browser_; }
    void select(const std::shared_ptr<Pontrel::NodeItemPath>& path) override;
    std::shared_ptr<Pontrel::NodeItem> selectedNode();
    Pontrel::NodeItem::List selectedNodes() override;

    // Not owned: the main window, which owns this controller.
    void setNavigate(NavigateDelegate* navigate) { navigate_ = navigate; }
    NavigateDelegate* navigate() const { return navigate_; }

    // A new data source over the current data store.
    void setupDatasource();
    // None detaches the browser from the store.
    void setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource);
    const std::shared_ptr<NodeItemTreeDataSource>& datasource() const { return dataSource_; }
    void reloadFromRoot();
    // Reloads the first column from the data source's root.
    void loadColumnZero();

    // The browser's actions: a click or arrow key, and a double click.
    void browserCellSelected();
    void browserCellDoubleClicked();
    void onNodeOpenedExternally(const EventPtr& event);

private:
    class Target;

    std::unique_ptr<QWidget> view_;
    QVBrowser* browser_ = nullptr;
    std::shared_ptr<NodeItemTreeDataSource> dataSource_;
    NavigateDelegate* navigate_ = nullptr;
    boost::shared_ptr<Target> target_;
    // Set while select: moves the current row, which is no user's choice.
    bool selecting_ = false;
};
