/*
 * Opens addresses through the desktop: make() alone picks the opener class, and openURL() returns
 * the launcher's promise without waiting.
 */
#include "Pontrel/Managers/WorkspaceOpener.h"

#include "Halvik/Platform/ProcessLauncher.h"

namespace Pontrel {

std::shared_ptr<WorkspaceOpener> WorkspaceOpener::make()
{
    return std::make_shared<XdgWorkspaceOpener>();
}

Halvik::PromisePtr<int> XdgWorkspaceOpener::openURL(const std::string& url)
{
    return Halvik::ProcessLauncher::shared()->launch({"xdg-open", url});
}

} // namespace Pontrel
