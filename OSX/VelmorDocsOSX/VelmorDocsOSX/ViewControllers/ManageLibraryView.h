#pragma once
// What the library editor page's logic reaches beyond itself: its widgets
// (ManageLibraryView), the library under edit (ManageLibraryModel), the
// application's server, data store and event bus (ManageLibraryServices),
// the modal alerts (ManageLibraryAlerts) and the clock. The Qt page and the
// bridge supply the real ones; the logic tests supply their own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Pontrel {
class DeviceLibrary;
class Node;
class NodeItem;
class UserOrGroup;
} // namespace Pontrel

class ManageLibraryViewController;

// One entry of the share field: a directory entry, or typed text that
// resolved to nobody.
using ShareToken = std::variant<std::shared_ptr<Pontrel::UserOrGroup>, std::string>;

// The library's values as the editor shows them.
struct ManageLibraryValues {
    std::string name;
    std::string description;
    bool onDevice = false;
    bool allowNonOwnerToManage = false;
    bool forcedSync = false;
    std::string ownerText;
    // In the library's order; an entry may be empty.
    std::vector<std::shared_ptr<Pontrel::UserOrGroup>> shares;
    std::int64_t id = 0;
    bool canEdit = false;
    bool isOwner = false;
};

// One sections-and-rows answer of the user directory's filter.
struct ManageLibraryUserMatches {
    std::vector<std::vector<std::shared_ptr<Pontrel::UserOrGroup>>> sections;
    // The server's search has not answered yet; the directory tells its
    // listeners when it has.
    bool waitingForData = false;
};

class ManageLibraryModel {
public:
    virtual ~ManageLibraryModel() = default;
    virtual bool hasLibrary() const = 0;
    virtual ManageLibraryValues values() const = 0;
    // The five editable values of the given record; the rest is read only.
    virtual void setEditableValues(const ManageLibraryValues& values) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual void setShareIds(const std::vector<std::int64_t>& ids) = 0;
    // One item per stored contents entry, in order, empty entries skipped.
    virtual std::vector<std::shared_ptr<Pontrel::NodeItem>> contents() = 0;
    virtual void addContentsNode(const std::shared_ptr<Pontrel::NodeItem>& item) = 0;
    virtual void addContentsNode(const std::shared_ptr<Pontrel::Node>& node) = 0;
    virtual void removeContentsAt(int index) = 0;
    virtual void saveLibrary() = 0;
    virtual void deleteLibrary() = 0;
    // The directory's entries matching the text, the whole list for an empty
    // text; none without a user directory.
    virtual std::optional<ManageLibraryUserMatches> filteredUsers(const std::string& text) = 0;
};

// The six events the page hears while it is shown.
struct ManageLibraryEventHandlers {
    std::function<void(bool failed)> fetchFinished;
    std::function<void(std::int64_t libraryId)> saveSucceeded;
    std::function<void(const std::string& message)> saveFailed;
    std::function<void()> contentsUpdated;
    std::function<void()> deleteSucceeded;
    std::function<void(const std::string& message)> deleteFailed;
};

class ManageLibraryServices {
public:
    virtual ~ManageLibraryServices() = default;
    virtual bool hasServer() = 0;
    // None without a server.
    virtual std::optional<bool> serverDeletesLibraries() = 0;
    // False when there is no data store or the refresh did not start.
    virtual bool startLibraryRefresh() = 0;
    // A copy of the device's library rows.
    virtual std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> libraryRows() = 0;
    virtual bool hasDataStore() = 0;
    virtual std::shared_ptr<Pontrel::Node> browseNode(const Pontrel::DeviceLibrary& library) = 0;
    // None without a server.
    virtual std::unique_ptr<ManageLibraryModel> editModel(const std::shared_ptr<Pontrel::Node>& libraryNode) = 0;
    virtual std::unique_ptr<ManageLibraryModel> createModel() = 0;
    // Main-thread delivery until unsubscribe; the handlers hold the page
    // weakly.
    virtual void subscribe(const ManageLibraryEventHandlers& handlers) = 0;
    virtual void unsubscribe() = 0;
    // The directory answered a search the filter was waiting for.
    virtual void whenUsersUpdated(std::function<void()> callback) = 0;
    virtual void logError(const std::string& message) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
};

struct ManageLibraryAlert {
    enum class Style { warning, critical, informational };
    Style style = Style::warning;
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    // The button that Return chooses; -1 for the first.
    int returnButton = -1;
};

// Answers 1000 for the first button, 1001 for the second and so on.
class ManageLibraryAlerts {
public:
    virtual ~ManageLibraryAlerts() = default;
    virtual int runModal(const ManageLibraryAlert& alert) = 0;
    // The connection-failure notice; not waited for.
    virtual void showConnectionFailure() = 0;
};

// The widgets, reached only through here.
class ManageLibraryView {
public:
    virtual ~ManageLibraryView() = default;
    virtual void setApplyCancelEnabled(bool enabled) = 0;
    // Editor fields.
    virtual void setSyncChecked(bool on) = 0;
    virtual bool syncChecked() = 0;
    virtual void setNameText(const std::string& text) = 0;
    virtual std::string nameText() = 0;
    virtual void setDescriptionText(const std::string& text) = 0;
    virtual std::string descriptionText() = 0;
    virtual void setOwnerText(const std::string& text) = 0;
    virtual void setAllowControlChecked(bool on) = 0;
    virtual bool allowControlChecked() = 0;
    virtual void setForceDownloadChecked(bool on) = 0;
    virtual bool forceDownloadChecked() = 0;
    virtual void setAllowControlExplanation(const std::string& text) = 0;
    virtual void setForceDownloadExplanation(const std::string& text) = 0;
    virtual void setShareTokens(const std::vector<ShareToken>& tokens) = 0;
    // None when the field holds no token list.
    virtual std::optional<std::vector<ShareToken>> shareTokens() = 0;
    virtual void setContents(const std::vector<std::shared_ptr<Pontrel::NodeItem>>& items) = 0;
    // Ascending.
    virtual std::vector<int> selectedContentsRows() = 0;
    virtual void setDetailVisible(bool visible) = 0;
    virtual bool detailVisible() = 0;
    virtual void selectFirstDetailTab() = 0;
    virtual void setNoPermissionVisible(bool visible) = 0;
    virtual void setDeleteSegmentEnabled(bool enabled) = 0;
    // The library list; the page hears selection changes only while it
    // observes them.
    virtual void setLibraryRows(const std::vector<std::shared_ptr<Pontrel::DeviceLibrary>>& rows) = 0;
    virtual void setSelectedRow(std::optional<std::int64_t> row) = 0;
    virtual void setObservingSelection(bool observing) = 0;
    virtual void setLoadingSpinner(bool running) = 0;
    // Commits the focused editor's text, so that its change is reported.
    virtual void endEditing() = 0;
    // Sheets: opened window-modally, they do not block.
    virtual void showCreateSheet(const std::string& prompt, const std::string& name) = 0;
    virtual std::string createSheetName() = 0;
    virtual void closeCreateSheet() = 0;
    virtual void showSaveProgress() = 0;
    virtual void closeSaveProgress() = 0;
    // Runs the server-tree chooser modally; its answer comes through
    // browseFinished.
    virtual void runContentsChooser() = 0;
};
