#pragma once
// LibraryManagerWindowController: the library manager window, two pages
// chosen from its toolbar: Choose (LibraryChooserViewController), which
// libraries this device syncs, and Manage (ManageLibraryViewController),
// the library editor. Only the visible page is told it is shown, so only
// it hears the bridge's events. The toolbar keeps the user on a page that
// holds unsaved work: Choose is disabled while the editor has pending
// edits, Manage while the chooser has pending choices or the security
// policy does not allow advanced library management. Qt asks nothing before
// an action fires, so updateToolbarState runs on every change of either
// page's pending state and of the policy.
//
// Leaving the editor with unsaved edits (to Choose, or closing the window)
// asks the editor; when the user chose to save, the window waits for the
// editor's isNowOkayToClose and then goes where it was asked to.
//
// Threads: the GUI thread only.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"

#include "Halvik/Async/Subscriptions.h"

#include <QtWidgets/QMainWindow>

#include <boost/shared_ptr.hpp>

#include <memory>

class LibraryChooserViewController;
class Node;
class QAction;
class QStackedWidget;
class QToolBar;

class LibraryManagerWindowController : public QMainWindow, public ManageLibraryViewControllerDelegate {
    Q_OBJECT

public:
    enum Page { ChoosePage = 0, ManagePage = 1 };

    LibraryManagerWindowController();
    ~LibraryManagerWindowController() override;

    // Shows the window in front on the Choose page, which fetches anew.
    void showWindow();
    // ChoosePage or ManagePage; other values do nothing.
    void selectView(int page);
    void selectView1();
    void choose();
    void manage();
    void updateToolbarState();
    // Opens the Manage page and starts a library that holds the node.
    void addNewLibraryWithNode(const boost::shared_ptr<Node>& node);

    void isNowOkayToClose(ManageLibraryViewController* controller) override;

    LibraryChooserViewController* chooser() const { return chooser_.get(); }
    ManageLibraryViewController* manager() const { return manager_.get(); }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* chooseToolbarItem() const { return chooseToolbarItem_; }
    QAction* manageToolbarItem() const { return manageToolbarItem_; }
    QStackedWidget* tabView() const { return tabView_; }
    int selectedPage() const;
    bool closing() const { return closing_; }
    bool switchingToChooser() const { return switchingToChooser_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool advancedLibraryManagementAllowed() const;

    std::unique_ptr<LibraryChooserViewController> chooser_;
    std::unique_ptr<ManageLibraryViewController> manager_;
    QToolBar* toolBar_ = nullptr;
    QAction* chooseToolbarItem_ = nullptr;
    QAction* manageToolbarItem_ = nullptr;
    QStackedWidget* tabView_ = nullptr;
    QWidget* chooseTabViewItem_ = nullptr;
    QWidget* manageTabViewItem_ = nullptr;
    bool closing_ = false;
    bool switchingToChooser_ = false;
    // The editor's save has let the window close: close without asking.
    bool closeApproved_ = false;
    Halvik::Subscriptions subscriptions_;
};
