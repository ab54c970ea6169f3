#pragma once
// NetworkBrowserWindowController: the window in which the user ticks any
// number of items of the server's source locations. Its outline shows the
// bridge's lazily loaded item tree through a model of its own (columns
// "name", "description" and "add"); a child the bridge has counted but not
// made yet is a placeholder row reading "Loading..." that cannot be
// expanded, ticked or edited, replaced by its item when the parent reports
// its children. Ticks are kept by item object, each item on its own.
//
// A run is resetCheckedItems, then a modal run of the window; it ends with
// exactly one call of the delegate: Add hands over the ticked set, Cancel,
// Escape and the close control a new empty set. The window is made once and
// reused: the tree and every object handed to the outline stay across runs.
//
// Threads: the GUI thread only; the bridge delivers its notices there.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/LazyItemTreeModel.h"

#include <QtWidgets/QDialog>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <set>
#include <variant>
#include <vector>

class QPushButton;
class QTreeView;
class Server;

namespace Pontrel {
class NodeItem;
}

// Marks a row whose item is still loading.
class NetworkBrowserPlaceholder {};

using NetworkBrowserItemSet = std::set<std::shared_ptr<Pontrel::NodeItem>>;

class NetworkBrowserWindowControllerDelegate {
public:
    virtual ~NetworkBrowserWindowControllerDelegate() = default;
    virtual void browseFinishedWithSelectedNodeItems(const std::shared_ptr<const NetworkBrowserItemSet>& items) = 0;
};

class NetworkBrowserWindowController;

// The outline's rows: the ticks are the window's.
class NetworkBrowserModel : public LazyItemTreeModel {
public:
    enum Column { NameColumn = 0, DescriptionColumn = 1, AddColumn = 2 };

    explicit NetworkBrowserModel(NetworkBrowserWindowController& controller);

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    ItemPtr rootItem() const override;
    void handedOut(const ItemPtr& item) const override;
    void handedOutPlaceholder() const override;
    bool expandable(Pontrel::NodeItem& item) const override;
    QVariant itemData(Pontrel::NodeItem& item, int column, int role) const override;
    Qt::ItemFlags itemFlags(Pontrel::NodeItem& item, int column) const override;

private:
    NetworkBrowserWindowController& controller_;
};

class NetworkBrowserWindowController : public QDialog {
public:
    using Displayed = std::variant<std::shared_ptr<Pontrel::NodeItem>, std::shared_ptr<NetworkBrowserPlaceholder>>;

    explicit NetworkBrowserWindowController(QWidget* parent = nullptr);
    ~NetworkBrowserWindowController() override;

    void setDelegate(std::shared_ptr<NetworkBrowserWindowControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<NetworkBrowserWindowControllerDelegate>& delegate() const { return delegate_; }

    void resetCheckedItems();
    void addToLibraryClicked();
    void cancelClicked();
    void updateAddButtonState();

    // The application's server; none before login.
    static boost::shared_ptr<Server> getServer();
    // The source locations' root, made on first use with a server; none
    // without one (the next call tries again).
    std::shared_ptr<Pontrel::NodeItem> rootItem();

    const std::vector<Displayed>& displayedNodeItems() const { return displayed_; }
    const std::shared_ptr<NetworkBrowserItemSet>& checkedNodeItems() const { return checked_; }

    // Notices of the items this window made itself the delegate of.
    void childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>& item);
    void myselfUpdated(const std::shared_ptr<Pontrel::NodeItem>& item);
    void browseFailed(const std::shared_ptr<Pontrel::NodeItem>& item, const std::string& message);

    QTreeView* outlineView() const { return outlineView_; }
    QPushButton* addToLibraryButton() const { return addToLibraryButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    NetworkBrowserModel* model() const { return model_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class NetworkBrowserModel;
    class Forwarder;

    void windowDidLoad();
    // The delegate's one call of the run.
    void finishRun(const std::shared_ptr<const NetworkBrowserItemSet>& items);
    void handedOut(const std::shared_ptr<Pontrel::NodeItem>& item);
    std::shared_ptr<NetworkBrowserPlaceholder> handedOutPlaceholder();

    std::shared_ptr<NetworkBrowserWindowControllerDelegate> delegate_;
    std::shared_ptr<Forwarder> forwarder_;
    std::shared_ptr<Pontrel::NodeItem> root_;
    std::vector<Displayed> displayed_;
    std::shared_ptr<NetworkBrowserItemSet> checked_;
    bool runFinished_ = false;
    NetworkBrowserModel* model_ = nullptr;
    QTreeView* outlineView_ = nullptr;
    QPushButton* addToLibraryButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
