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

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryView.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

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
    static constexpr std::int64_t INDEX_UNSELECTED = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t INDEX_NAVIGATE_AWAY = 10000000;
    static constexpr std::int64_t INDEX_NEW_LIBRARY = 20000000;
    // Prompt answers.
    static constexpr int promptApply = 1000;
    static constexpr int promptDiscard = 1001;
    static constexpr int promptCancel = 1002;

    // Makes the page with its widgets; the widget gets the given parent.
    explicit ManageLibraryViewController(QWidget* parent = nullptr);
    // The logic over the given parts, which outlive it (no widget).
    ManageLibraryViewController(ManageLibraryView& view, ManageLibraryServices& services, ManageLibraryAlerts& alerts);
    virtual ~ManageLibraryViewController();

    ManageLibraryViewController(const ManageLibraryViewController&) = delete;
    ManageLibraryViewController& operator=(const ManageLibraryViewController&) = delete;

    // The page's widget, for the window's stack.
    QWidget* widget() const;

    void hasBeenShown();
    void willBeHidden();

    // As last reported; a plain read that leaves the focus alone, so the
    // window may ask at every change. isOkayToCloseManageController commits
    // the focused editor's text before it decides.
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

    // What the widgets report.
    void textChanged();
    void advancedCheckboxClicked();
    void applyPressed();
    void cancelPressed();
    void segmentPressed(int segment);
    void contentsSegmentPressed(int segment);
    void createOKClicked();
    void createCancelClicked();
    // The list's new selection, lowest row first; empty for none.
    void selectionChanged(const std::vector<std::int64_t>& rows);
    void browseFinished(const std::vector<std::shared_ptr<Pontrel::NodeItem>>& items);

    // The share field's rules.
    static std::optional<std::string> displayString(const ShareToken& token);
    struct Completions {
        std::vector<std::string> names;
        int preselected = -1;
    };
    // None before the server's search has answered (offered when it has,
    // through the completions callback).
    std::optional<Completions> completions(const std::string& text);
    ShareToken representedObject(const std::string& text);
    static std::vector<ShareToken> tokensToAdd(const std::vector<ShareToken>& proposed);
    void setCompletionsArrived(std::function<void(const std::string& text)> callback);

    // Steps reached by the widgets and the tests.
    void applyModelToUI();
    void applyUIToModel();
    std::optional<std::string> validate();
    bool attemptToSaveLibrary();
    void requestToChangeSelection(std::int64_t index);
    void requestLibraryRefresh();

    // Event handlers.
    void dataFetchFinished(bool failed);
    void saveLibrarySuccess(std::int64_t libraryId);
    void saveLibraryFailure(const std::string& message);
    void updateLibraryContentsUI();
    void deleteLibrarySuccess();
    void deleteLibraryFailure(const std::string& message);

    // State, for the window and the tests.
    bool hasModel() const { return model_ != nullptr; }
    ManageLibraryModel* model() const { return model_.get(); }
    std::int64_t currentlySelected() const { return currentlySelected_; }
    std::int64_t targetSelection() const { return targetSelection_; }
    std::optional<std::int64_t> newLibraryId() const { return newLibraryId_; }
    bool hasNewLibraryContents() const { return newLibraryContents_ != nullptr; }
    const std::vector<std::shared_ptr<Pontrel::DeviceLibrary>>& libraries() const { return libraries_; }

private:
    void setChangesPending(bool pending);
    void updateAdvancedCheckboxExplanations(bool fromUser);
    void showCreateLibrarySheet();
    void deleteLibrary();
    void removeSelectedContentNodes();
    void endSaveSheet();
    void refreshLibraryList();
    void handleLoadError();
    std::shared_ptr<Pontrel::DeviceLibrary> getDeviceLibraryForId(std::int64_t id);
    int runUnsavedChangesPrompt();
    void resetSelection();
    void reselectCurrentDetailItem();
    void switchToLibrary(const std::shared_ptr<Pontrel::DeviceLibrary>& library);
    void createViewModelUsingExisting(bool useExisting);
    // A fresh model of the selected library into the controls, the edits
    // dropped (cancel and discard).
    void reloadModel();
    void setEnabledStateForRemoveLibraryButton();
    void setObserving(bool on);

    struct Owned;
    std::unique_ptr<Owned> owned_;
    ManageLibraryView* view_ = nullptr;
    ManageLibraryServices* services_ = nullptr;
    ManageLibraryAlerts* alerts_ = nullptr;
    QWidget* widget_ = nullptr;
    ManageLibraryViewControllerDelegate* delegate_ = nullptr;
    std::function<void(bool)> changesPendingChanged_;
    std::function<void(const std::string&)> completionsArrived_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> libraries_;
    std::int64_t currentlySelected_ = 0;
    std::int64_t targetSelection_ = 0;
    bool changesPending_ = false;
    std::unique_ptr<ManageLibraryModel> model_;
    std::optional<std::chrono::steady_clock::time_point> unsavedModalFinished_;
    std::shared_ptr<Pontrel::Node> selectedLibraryNode_;
    std::shared_ptr<Pontrel::Node> newLibraryContents_;
    std::optional<std::int64_t> newLibraryId_;
    bool observingSelectionIndex_ = false;
    // Texts whose filter was still waiting for the server's search.
    std::set<std::string> waitingCompletions_;
};
