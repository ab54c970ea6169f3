#pragma once
// BackStackManager: remembers, for every node path shown, the pages visited
// in it (one history per path in the normal views), and separately the
// histories of one stay in full screen, so that going back returns to the
// previous page, or to the previous document of the stay. It never changes
// the view: it listens to the navigation events of the core and the
// interface, raises NavigatePath to go back, and raises BackStackChanged
// whenever going back may have become possible or impossible. Events it
// raises go through the core and come back to it later, never within the
// handler that raised them; its own navigation is recognised by path and
// page when it comes back. Nothing is stored on disk and nothing is bounded.
//
// Threads: every handler runs on the main queue and backPossible() is
// called on the main thread, so the lists need no lock. Make and destroy it
// on the main thread.

#include "Halvik/Async/Subscriptions.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pontrel {

class ApplicationServices;
class BackStackCheckpoint;
class BridgeEventBus;
class ClearBackStackSession;
class EnteringFullscreen;
class GoBack;
class LeavingFullscreen;
class NavigatePath;
class NodeIDList;

// The page history of one node path; the last page is the top.
class BackStackSession {
public:
    explicit BackStackSession(std::shared_ptr<NodeIDList> path) : path(std::move(path)) {}

    // A negative page is ignored, 0 counts as 1, and the top is not repeated.
    void push(std::int32_t page);

    const std::shared_ptr<NodeIDList> path;
    std::vector<std::int32_t> pageNumberStack;
};

class BackStackManager {
public:
    using Session = std::shared_ptr<BackStackSession>;

    explicit BackStackManager(ApplicationServices& app);
    ~BackStackManager();
    BackStackManager(const BackStackManager&) = delete;
    BackStackManager& operator=(const BackStackManager&) = delete;

    // Creates nothing.
    bool backPossible(const std::shared_ptr<NodeIDList>& path) const;

    // The history a page of the path goes to now; made when there is none.
    Session getActiveSession(const std::shared_ptr<NodeIDList>& path);
    void onNavigatePath(const std::shared_ptr<NavigatePath>& event);
    void onBackStackCheckpoint(const std::shared_ptr<BackStackCheckpoint>& event);
    void onEnteringFullscreen(const std::shared_ptr<EnteringFullscreen>& event);
    void onLeavingFullscreen(const std::shared_ptr<LeavingFullscreen>& event);
    void checkForFullscreenTransition(bool isFullscreenNow, const std::shared_ptr<NodeIDList>& path,
                                      std::int32_t targetPage);
    void leaveFullscreen(bool fireChanged);
    void onGoBack(const std::shared_ptr<GoBack>& event);
    void raiseNavigateEvent(const std::shared_ptr<NodeIDList>& path, std::int32_t pageNumber);
    void onClearBackStackSession(const std::shared_ptr<ClearBackStackSession>& event);
    // Raises BackStackChanged with backPossible(path).
    void changed(const std::shared_ptr<NodeIDList>& path);

    const std::shared_ptr<BridgeEventBus> eventBus;
    Halvik::Subscriptions subscriptions;
    std::vector<Session> nonFullscreenStacks;
    // Oldest first; empty when not in full screen.
    std::vector<Session> fullscreenStacks;
    // Raised here and not yet seen coming back.
    std::shared_ptr<NavigatePath> lastNavigatePath;

private:
    Session firstNormalSession(const std::shared_ptr<NodeIDList>& path) const;

    // Handlers reach the manager through this, so a handler queued on the
    // main queue when it is destroyed finds it gone.
    const std::shared_ptr<BackStackManager*> self_;
};

} // namespace Pontrel
