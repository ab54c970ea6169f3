// The user actions that add a node to a device library and remove it.

#include "Keldar/Data/AddToLibraryUserAction.h"
#include "Keldar/Data/RemoveFromLibraryUserAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/AddToLibraryAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/RemoveFromLibraryAction.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Server/Server.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>

namespace {

// Larger additions warn even within the limit: every device that syncs
// the library downloads them.
constexpr std::int64_t kLibraryLargeFileBytes = 52428800;

bool libraryManagementAllowed(const boost::shared_ptr<Server>& server)
{
    const SecurityPolicyConstPtr policy = server ? server->getSecurityPolicy() : SecurityPolicyConstPtr();
    return policy && policy->getAllowAdvancedLibManagement();
}

} // namespace

AddToLibraryUserAction::AddToLibraryUserAction(const boost::shared_ptr<Node>& node, long long libraryId,
                                               const std::string& displayName)
    : UserAction(displayName), ActionOnSingleNode(node), ActionRequiringConfirmation("Are you sure?", ""),
      ActionWithInfo(node), add_(boost::make_shared<AddToLibraryAction>(node))
{
    add_->setTargetLibrary(libraryId);
    add_->setServer(getOnlineServer(0, 0, 0));
}

bool AddToLibraryUserAction::isReadyToOffer()
{
    const NodePtr node = getNode();
    if (!node || (!node->isFile() && !node->isFolder())) {
        return false;
    }
    const boost::shared_ptr<Server> server = getApp()->getServer();
    return server && server->isOnline() && libraryManagementAllowed(server);
}

void AddToLibraryUserAction::execute()
{
    if (!isReadyToOffer()) {
        warnNotViable();
        return;
    }
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (add_->addingToNewLibrary() || isConfirmed()) {
        executeImpl();
        return;
    }
    const auto controller = server->getDeviceLibraryManagementController();
    if (!controller) {
        return;
    }
    const auto self = boost::static_pointer_cast<AddToLibraryUserAction>(userAction());
    controller->checkNodeSizeAgainstLibrary(add_->getTargetLibrary(), getNode(),
                                            [self](std::int64_t node, std::int64_t library, std::int64_t cap) {
                                                self->onNodeSize(node, library, cap);
                                            });
}

void AddToLibraryUserAction::onNodeSize(std::int64_t nodeSize, std::int64_t librarySize, std::int64_t librarySizeCap)
{
    std::string title;
    std::string text;
    // A cap below 0 is one the server did not give: no limit is known.
    const bool capKnown = librarySizeCap >= 0;
    if (capKnown && nodeSize + librarySize >= librarySizeCap) {
        title = "Over Library Size Limit";
        text = librarySize < librarySizeCap
                   ? "This library will no longer be able to be synced on devices."
                   : "This library is already over the size limit and cannot be synced on devices.";
    } else if (nodeSize > kLibraryLargeFileBytes) {
        title = "Large File";
        const float megabytes = static_cast<float>(nodeSize) / 1024 / 1024;
        text = fmt::format("Anybody who syncs this library will need to download an additional {0:1.1f} MB.",
                           megabytes);
    } else {
        executeImpl();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(warningMutex_);
        warningTitle_ = title;
        warningText_ = text;
    }
    raiseUserActionInteractionRequired();
}

void AddToLibraryUserAction::executeImpl()
{
    add_->execute();
}

std::string AddToLibraryUserAction::getDialogTitle() const
{
    return "Confirm Add To Library";
}

std::string AddToLibraryUserAction::getDescriptionText() const
{
    const NodePtr node = getNode();
    return fmt::format("Are you sure you want to add '{0}' to the library?", node ? node->getTitle() : "");
}

std::string AddToLibraryUserAction::getTitle() const
{
    std::lock_guard<std::mutex> lock(warningMutex_);
    return warningTitle_;
}

std::string AddToLibraryUserAction::getText() const
{
    std::lock_guard<std::mutex> lock(warningMutex_);
    return warningText_;
}

RemoveFromLibraryUserAction::RemoveFromLibraryUserAction(const boost::shared_ptr<Node>& node, long long libraryId,
                                                         const std::string& libraryName)
    : UserAction("Remove from Library"), ActionOnSingleNode(node), ActionRequiringConfirmation("Are you sure?", ""),
      ActionWithInfo(node), remove_(boost::make_shared<RemoveFromLibraryAction>(node, libraryId)),
      libraryName_(libraryName)
{
    remove_->setServer(getOnlineServer(4, 1, 0));
}

bool RemoveFromLibraryUserAction::isReadyToOffer()
{
    return getNode() && libraryManagementAllowed(getOnlineServer(4, 1, 0));
}

void RemoveFromLibraryUserAction::executeImpl()
{
    remove_->execute();
}

std::string RemoveFromLibraryUserAction::getDialogTitle() const
{
    return "Remove Document From Library";
}

std::string RemoveFromLibraryUserAction::getDescriptionText() const
{
    const NodePtr node = getNode();
    return fmt::format("Remove '{0}' from the library '{1}'? The file will not be deleted from the Source Location.",
                       node ? node->getTitle() : "", libraryName_);
}

std::string RemoveFromLibraryUserAction::getText() const
{
    return libraryName_;
}
