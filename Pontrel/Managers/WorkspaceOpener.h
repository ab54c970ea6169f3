#pragma once
// WorkspaceOpener: hands an address to the desktop, which opens it with the
// user's chosen program (a browser for a web page or a download). The
// desktop's opener can start programs, so callers give only addresses they
// have checked. The Linux form runs "xdg-open <address>" through Halvik's
// process launcher: the address is one argument, never seen by a shell.
// The promise gives xdg-open's exit status; nobody has to wait for it.
// Any thread may call.

#include "Halvik/Async/Promise.h"

#include <memory>
#include <string>

namespace Pontrel {

class WorkspaceOpener {
public:
    virtual ~WorkspaceOpener() = default;

    virtual Halvik::PromisePtr<int> openURL(const std::string& url) = 0;

    // The desktop's opener.
    static std::shared_ptr<WorkspaceOpener> make();
};

class XdgWorkspaceOpener : public WorkspaceOpener {
public:
    Halvik::PromisePtr<int> openURL(const std::string& url) override;
};

} // namespace Pontrel
