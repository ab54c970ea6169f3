/*
 * Builds the Share menu of a file item and carries out the entry chosen from it. Building the menu
 * makes an empty placeholder file and records its path in a table keyed by the item's address.
 * Choosing an e-mail entry waits for the document's data, moves a plain copy onto that path and
 * hands the path to the mail program. Completion callbacks hold the item weakly and are posted to
 * the main loop before they touch it, so the table needs no lock. Entries of released items are
 * swept out on each lookup, and filled placeholders move to a list that keeps them alive.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSXSharing.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/OutlookHelper.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ShareLinkWindowController.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/ProcessLauncher.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeViewedAction.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <QtCore/QStandardPaths>
#include <QtWidgets/QMenu>

#include <boost/make_shared.hpp>

#include <boost/filesystem/operations.hpp>

#include <list>
#include <map>
#include <memory>

namespace NodeItemOSX {

namespace {

const char* const kSharingChannel = "NodeItem";
// Stored as a menu entry's data in sharingMenu and compared again in shareFromService, so both
// ends must use the same constants.
const char* const kNewEmail = "newEmail";
const char* const kAddToEmail = "addToEmail";
const char* const kComposeEmail = "composeEmail";

// The table's key is a bare address; the weak pointer here tells whether the item that made the
// entry still exists. The placeholder is null when a path was set without a menu.
struct SharingEntry {
    std::weak_ptr<Pontrel::NodeItem> item;
    std::string path;
    TemporaryNonsecureFilePtr placeholder;
};

// GUI thread only, as every user of it.
std::map<const Pontrel::NodeItem*, SharingEntry>& sharingTable()
{
    static std::map<const Pontrel::NodeItem*, SharingEntry> table;
    return table;
}

// Filled copies another program may still read; emptied with the folder.
std::list<TemporaryNonsecureFilePtr>& handedOver()
{
    static std::list<TemporaryNonsecureFilePtr> copies;
    return copies;
}

// The item's entry, after entries of released items (and an address reused
// by a new item) are dropped.
void releasePlaceholder(SharingEntry& entry);

// The returned pointer refers into the map: inserting other entries leaves it valid, but erasing
// this one, as removeSharingURL does, ends it.
SharingEntry* entryOf(Pontrel::NodeItem& item)
{
    auto& table = sharingTable();
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.item.expired()) {
            releasePlaceholder(it->second);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    const auto found = table.find(&item);
    return found == table.end() ? nullptr : &found->second;
}

bool isNonEmptyFile(const boost::filesystem::path& path)
{
    // The error check must come last: on failure file_size returns the largest unsigned value,
    // which would pass the test for greater than 0.
    boost::system::error_code error;
    return boost::filesystem::is_regular_file(path, error) && boost::filesystem::file_size(path, error) > 0 && !error;
}

// Drops the previous placeholder of the item: deleted while still empty,
// kept while another program may hold it.
void releasePlaceholder(SharingEntry& entry)
{
    if (!entry.placeholder) {
        return;
    }
    if (isNonEmptyFile(entry.placeholder->getNonsecureFilePath())) {
        // The second shared pointer keeps the file object alive after the reset below, which would
        // otherwise let go of a filled copy.
        handedOver().push_back(entry.placeholder);
    }
    entry.placeholder.reset();
}

void showSharingFailure(const std::string& message)
{
    Pontrel::AlertManager::instance()->showAlert("Error sharing file", message, nullptr, "OK");
}

void composeEmail(const std::shared_ptr<Pontrel::NodeItem>& item, const std::string& path)
{
    const auto started =
        Halvik::ProcessLauncher::shared()->launch({"xdg-email", "--subject", item->title(), "--attach", path});
    // A running mail program does not keep the item alive. If the item is released before the
    // program ends, neither the audit record nor the alert is made.
    std::weak_ptr<Pontrel::NodeItem> weak = item;
    started
        ->then([weak](const int& status) {
            Halvik::MainRunLoop::shared().post([weak, status] {
                const auto shared = weak.lock();
                if (!shared) {
                    return;
                }
                if (status == 0) {
                    auditEmail(*shared);
                } else {
                    showSharingFailure("The mail program ended with status " + std::to_string(status) + ".");
                }
            });
        })
        ->failed([](const Halvik::ErrorValue& error) {
            // The description is taken out as a string first, so the posted task does not depend
            // on the error reference after this callback returns.
            const std::string text = Halvik::errorDescription(error);
            Halvik::MainRunLoop::shared().post([text] { showSharingFailure(text); });
        });
}

} // namespace

std::vector<SharingService> allowedSharingServices()
{
    // Compose message and AirDrop have no service on this desktop.
    std::vector<SharingService> services;
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) {
        services.push_back(SharingService::ComposeEmail);
    }
    return services;
}

void setSharingURL(Pontrel::NodeItem& item, const std::string& path)
{
    // An existing entry keeps its placeholder and only its path changes. A new one needs the item
    // to be owned by a shared pointer, because of shared_from_this.
    SharingEntry* entry = entryOf(item);
    if (!entry) {
        entry = &sharingTable()[&item];
        entry->item = item.shared_from_this();
    }
    entry->path = path;
}

std::string sharingURL(Pontrel::NodeItem& item)
{
    const SharingEntry* entry = entryOf(item);
    return entry ? entry->path : std::string();
}

void removeSharingURL(Pontrel::NodeItem& item)
{
    SharingEntry* entry = entryOf(item);
    if (!entry) {
        return;
    }
    boost::system::error_code error;
    // The error-code form does not throw when the file is already gone. The path is read before
    // the erase, since entry points into the table; the erase also drops the placeholder handle.
    boost::filesystem::remove(entry->path, error);
    sharingTable().erase(&item);
}

void cleanupOSX(Pontrel::NodeItem& item)
{
    removeSharingURL(item);
}

QMenu* sharingMenu(Pontrel::NodeItem& item)
{
    try {
        const NodePtr node = NodeItemCore2::nodePtr(item);
        if (!node || !node->isFile()) {
            return nullptr;
        }
        // The copy's own constructor makes the UUID folder and reduces the
        // name to one safe component.
        const auto placeholder = boost::make_shared<TemporaryNonsecureFile>(node->getFileName());
        // Must precede the assignment of the new placeholder below: overwriting the old handle
        // directly would skip the step that keeps a filled copy for a program still reading it.
        if (SharingEntry* previous = entryOf(item)) {
            releasePlaceholder(*previous);
        }
        setSharingURL(item, placeholder->getNonsecureFilePath().string());
        // Cannot be null here: setSharingURL has just made sure of the entry, and the caller's
        // item is alive, so the sweep leaves it.
        entryOf(item)->placeholder = placeholder;

        // Owned here until release, so an exception while entries are added frees the half-built
        // menu.
        auto menu = std::make_unique<QMenu>(QStringLiteral("Share"));
        const std::weak_ptr<Pontrel::NodeItem> weak = item.shared_from_this();
        const auto addEntry = [&](const QString& title, const QString& kind, const QIcon& icon = QIcon()) {
            QAction* entry = menu->addAction(icon, title);
            entry->setData(kind);
            // The action is also the connection's context object, so the handler goes with it. The
            // weak pointer lets the menu outlive the item; a click then does nothing.
            QObject::connect(entry, &QAction::triggered, entry, [weak, entry] {
                if (const auto shared = weak.lock()) {
                    if (entry->data().toString() == QLatin1String("shareLink")) {
                        shareLink(*shared);
                    } else {
                        shareFromService(*shared, *entry);
                    }
                }
            });
        };
        if (item.canCreateLinks()) {
            addEntry(QStringLiteral("Share Link..."), QStringLiteral("shareLink"));
        }
        if (OutlookHelper::outlookIsAvailable()) {
            addEntry(QStringLiteral("New Outlook Email"), QLatin1String(kNewEmail));
            addEntry(QStringLiteral("Add to Current Outlook Email"), QLatin1String(kAddToEmail));
        }
        for (const SharingService service : allowedSharingServices()) {
            if (service == SharingService::ComposeEmail) {
                addEntry(QStringLiteral("Email"), QLatin1String(kComposeEmail),
                         QIcon::fromTheme(QStringLiteral("mail-message-new")));
            }
        }
        return menu.release();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kSharingChannel, "Error creating sharing menu");
        return nullptr;
    }
}

void shareFromService(Pontrel::NodeItem& item, const QAction& entry)
{
    // Copied out now, because the callback may run after a download, when the menu and its action
    // may be gone.
    const std::string kind = entry.data().toString().toStdString();
    const std::weak_ptr<Pontrel::NodeItem> weak = item.shared_from_this();
    doWhenNodeDataPresent(item, [weak, kind] {
        const auto shared = weak.lock();
        if (!shared) {
            return;
        }
        // Read when the callback runs, not when the entry was clicked. If the menu was rebuilt
        // during the wait, the new menu's path is filled; if the path was removed, the share ends
        // here.
        const std::string path = sharingURL(*shared);
        if (path.empty()) {
            return;
        }
        copyFileTo(*shared, path);
        // This branch leaves the audit to composeEmail, which records it after exit status 0. The
        // Outlook branches record it right after their call.
        if (kind == kComposeEmail) {
            composeEmail(shared, path);
        } else if (kind == kAddToEmail) {
            OutlookHelper::addAttachmentToEmail(path);
            auditEmail(*shared);
        } else if (kind == kNewEmail) {
            OutlookHelper::createEmailWithSubjectAndAttachmentAndContent(shared->title(), path, std::string());
            auditEmail(*shared);
        }
    });
}

void shareLink(Pontrel::NodeItem& item)
{
    ShareLinkWindowController::open(item.shared_from_this());
}

void doWhenNodeDataPresent(Pontrel::NodeItem& item, std::function<void()> callback)
{
    const NodePtr node = NodeItemCore2::nodePtr(item);
    const NodeDataHandlePtr handle = node ? node->getNodeDataHandle() : NodeDataHandlePtr();
    const NodeDataPtr data = handle ? handle->getData() : NodeDataPtr();
    if (!data) {
        return;
    }
    if (data->isFilePresent()) {
        callback();
        return;
    }
    // The handle keeps the data's download wanted while the share waits;
    // the slot goes after its first run, so a later emplacement shares
    // nothing more.
    NodeData::signalFileBecamePresent.connect_extended(
        [handle, data, callback = std::move(callback)](const boost::signals2::connection& connection,
                                                       const NodeDataPtr& present) {
            // The signal is shared by all node data, so other documents' downloads arrive here too
            // and must leave the slot connected.
            if (present != data) {
                return;
            }
            connection.disconnect();
            // Posting takes the callback out of the signal's emission and onto the GUI thread. The
            // captured handle lives until the callback has run.
            Halvik::MainRunLoop::shared().post([handle, callback] { callback(); });
        });
}

void copyFileTo(Pontrel::NodeItem& item, const std::string& destination)
{
    const TemporaryNonsecureFilePtr copy = NodeItemCore2::temporaryFileForPreview(item);
    if (!copy) {
        ZYR_WARN(kSharingChannel, "Could not get a temporary file for {0}", item.description());
        return;
    }
    boost::system::error_code error;
    const boost::filesystem::path target(destination);
    if (boost::filesystem::exists(target, error) && boost::filesystem::is_empty(target, error) && !error) {
        boost::filesystem::remove(target, error);
    }
    // A file with content stays, so choosing a second entry of the same menu hands over the first
    // copy again and the new copy is discarded.
    if (!boost::filesystem::exists(target, error)) {
        boost::filesystem::rename(copy->getNonsecureFilePath(), target, error);
        if (error) {
            ZYR_WARN(kSharingChannel, "Could not move the copy of {0} into place: {1}", item.description(),
                     error.message());
        }
    }
    // The copy object goes here; once moved, only its emptied folder is left
    // for it to remove.
}

void auditEmail(Pontrel::NodeItem& item)
{
    // An item without a node ID leaves no audit record.
    if (const NodeIDPtr id = NodeItemCore2::nodeIDPtr(item)) {
        id->wasViewed(NodeViewedAction::Email, "");
    }
}

} // namespace NodeItemOSX
