#pragma once
// ManageLibraryViewController: the "Manage" page of the library manager
// window. It lists the libraries offered to this device and edits the
// selected one (name, description, sync, shares, advanced flags, contents);
// it creates and deletes libraries and guards unsaved edits when the user
// moves to another library or leaves the page.
//
// The window shows the page's widget, calls hasBeenShown and willBeHidden
// around each showing, asks isOkayToCloseManageController before it leaves
// and is told through its delegate when a save it waited for has finished.
//
// Threads: the GUI thread only; the bridge's events are delivered there.

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace Pontrel {
class Node;
}

class ManageLibraryViewController;

// The answer to "may the page be left now?".
enum class ManageLibraryClosability : int {
    closeNow = 0,
    // The user chose to save: the delegate hears isNowOkayToClose once the
    // save has succeeded.
    closeAfterSave = 1,
    doNotClose = 2,
};

class ManageLibraryViewControllerDelegate {
public:
    virtual ~ManageLibraryViewControllerDelegate() = default;
    virtual void isNowOkayToClose(ManageLibraryViewController* controller) = 0;
};

class ManageLibraryViewController {
public:
    // Makes the page with its widgets; the widget gets the given parent.
    explicit ManageLibraryViewController(QWidget* parent = nullptr);
    virtual ~ManageLibraryViewController();

    ManageLibraryViewController(const ManageLibraryViewController&) = delete;
    ManageLibraryViewController& operator=(const ManageLibraryViewController&) = delete;

    // The page's widget, for the window's stack.
    QWidget* widget() const;

    void hasBeenShown();
    void willBeHidden();

    // Commits the focused editor's text first, so that typing not yet
    // reported counts.
    bool changesPending();
    ManageLibraryClosability isOkayToCloseManageController();
    // Opens the create sheet (after the unsaved-changes prompt when there
    // are edits); the node, when given, becomes the new library's contents.
    void createNewLibraryWithNode(const std::shared_ptr<Pontrel::Node>& node);

    // Kept weakly: the delegate clears it (nullptr) before it goes.
    void setDelegate(ManageLibraryViewControllerDelegate* delegate);
    ManageLibraryViewControllerDelegate* delegate() const;

    // Called after every change of the pending state, with the new value
    // (the window updates its toolbar).
    void setChangesPendingChanged(std::function<void(bool)> callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
