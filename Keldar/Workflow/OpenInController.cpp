#include "Keldar/Workflow/OpenInController.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Workflow/HandleOpenIn.h"
#include "Ostrum/Task/Joinable.h"
#include "Ostrum/Task/WorkQueue.h"

OpenInController::OpenInController() = default;
OpenInController::~OpenInController() = default;

boost::shared_ptr<Joinable> OpenInController::handleOpenIn(const boost::filesystem::path& path, NodeIDPtr nodeId,
                                                           const std::string& contentType)
{
    if (handleLinkDocument(path)) {
        return {};
    }
    return WorkQueue::sharedInstance().performOnNewThreadJoinable(HandleOpenIn(path, std::move(nodeId), contentType));
}

boost::shared_ptr<Joinable> OpenInController::handleOpenIn(const boost::filesystem::path& path, NodeIDPtr nodeId)
{
    return handleOpenIn(path, std::move(nodeId), std::string());
}

boost::shared_ptr<Joinable> OpenInController::handleOpenIn(const boost::filesystem::path& path,
                                                           const std::string& contentType)
{
    return handleOpenIn(path, NodeIDPtr(), contentType);
}

bool OpenInController::handleLinkDocument(const boost::filesystem::path& path)
{
    Application* const app = getApp();
    if (!app->isDataStoreAvailable()) {
        return false;
    }
    const LinkDocumentManagerPtr links = app->getDataStore()->getLinkDocumentManager();
    const std::string text = path.string();
    if (!links->isLinkDocument(text)) {
        return false;
    }
    const LinkActionPtr action = links->parseLinkDocument(text);
    return action && action->execute();
}
