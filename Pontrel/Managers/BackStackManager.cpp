#include "Pontrel/Managers/BackStackManager.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/helpers/NodeIdentity.h"

#include <algorithm>

namespace Pontrel {

namespace {

constexpr std::int32_t fullscreenDisplayMode = 2;
constexpr std::int32_t noSecondPage = -1;

bool samePath(const std::shared_ptr<NodeIDList>& left, const std::shared_ptr<NodeIDList>& right)
{
    return left && right && *left == *right;
}

// A handler that reaches the manager on the main queue while it lives.
template <class E>
auto onMain(const std::shared_ptr<BackStackManager*>& self, void (BackStackManager::*handler)(const std::shared_ptr<E>&))
{
    return [weak = std::weak_ptr<BackStackManager*>(self), handler](const std::shared_ptr<E>& event) {
        if (auto manager = weak.lock()) {
            ((*manager)->*handler)(event);
        }
    };
}

} // namespace

void BackStackSession::push(std::int32_t page)
{
    if (page < 0) {
        return;
    }
    if (page == 0) {
        page = 1;
    }
    if (!pageNumberStack.empty() && pageNumberStack.back() == page) {
        return;
    }
    pageNumberStack.push_back(page);
}

BackStackManager::BackStackManager(ApplicationServices& app)
    : eventBus(app.eventBus), self_(std::make_shared<BackStackManager*>(this))
{
    subscriptions.subscribeOnMain(eventBus->navigatePath(), onMain(self_, &BackStackManager::onNavigatePath));
    subscriptions.subscribeOnMain(eventBus->goBack(), onMain(self_, &BackStackManager::onGoBack));
    subscriptions.subscribeOnMain(eventBus->backStackCheckpoint(),
                                  onMain(self_, &BackStackManager::onBackStackCheckpoint));
    subscriptions.subscribeOnMain(eventBus->clearBackStackSession(),
                                  onMain(self_, &BackStackManager::onClearBackStackSession));
    subscriptions.subscribeOnMain(eventBus->leavingFullscreen(), onMain(self_, &BackStackManager::onLeavingFullscreen));
    subscriptions.subscribeOnMain(eventBus->enteringFullscreen(),
                                  onMain(self_, &BackStackManager::onEnteringFullscreen));
}

BackStackManager::~BackStackManager() = default;

BackStackManager::Session BackStackManager::firstNormalSession(const std::shared_ptr<NodeIDList>& path) const
{
    const auto found = std::find_if(nonFullscreenStacks.begin(), nonFullscreenStacks.end(),
                                    [&](const Session& session) { return samePath(session->path, path); });
    return found == nonFullscreenStacks.end() ? nullptr : *found;
}

BackStackManager::Session BackStackManager::getActiveSession(const std::shared_ptr<NodeIDList>& path)
{
    if (!fullscreenStacks.empty()) {
        if (samePath(fullscreenStacks.back()->path, path)) {
            return fullscreenStacks.back();
        }
        return fullscreenStacks.emplace_back(std::make_shared<BackStackSession>(path));
    }
    if (auto session = firstNormalSession(path)) {
        return session;
    }
    return nonFullscreenStacks.emplace_back(std::make_shared<BackStackSession>(path));
}

bool BackStackManager::backPossible(const std::shared_ptr<NodeIDList>& path) const
{
    if (!fullscreenStacks.empty() && samePath(fullscreenStacks.back()->path, path)) {
        return !fullscreenStacks.back()->pageNumberStack.empty() || fullscreenStacks.size() >= 2;
    }
    const auto session = firstNormalSession(path);
    return session && !session->pageNumberStack.empty();
}

void BackStackManager::changed(const std::shared_ptr<NodeIDList>& path)
{
    eventBus->backStackChanged()->dispatch(BackStackChanged::make(path, backPossible(path)));
}

void BackStackManager::checkForFullscreenTransition(bool isFullscreenNow, const std::shared_ptr<NodeIDList>& path,
                                                    std::int32_t targetPage)
{
    if (!fullscreenStacks.empty() && !isFullscreenNow) {
        leaveFullscreen(false);
        return;
    }
    if (fullscreenStacks.empty() && isFullscreenNow) {
        auto session = getActiveSession(path);
        fullscreenStacks = {session};
        session->push(targetPage);
    }
}

void BackStackManager::leaveFullscreen(bool fireChanged)
{
    if (fullscreenStacks.empty()) {
        return;
    }
    const Session last = fullscreenStacks.back();
    if (fullscreenStacks.size() >= 2 && !last->pageNumberStack.empty()) {
        last->pageNumberStack.erase(last->pageNumberStack.begin());
    }
    std::erase_if(nonFullscreenStacks, [&](const Session& session) { return samePath(session->path, last->path); });
    nonFullscreenStacks.push_back(last);
    fullscreenStacks.clear();
    if (fireChanged) {
        changed(last->path);
    }
}

void BackStackManager::onNavigatePath(const std::shared_ptr<NavigatePath>& event)
{
    const auto path = event->getPath();
    if (!path) {
        return;
    }
    const std::int32_t page = event->getPageNumber();
    if (lastNavigatePath && samePath(lastNavigatePath->getPath(), path) && lastNavigatePath->getPageNumber() == page) {
        lastNavigatePath.reset(); // our own navigation back
        return;
    }
    const bool fullscreenNow = static_cast<std::int32_t>(event->getDisplayMode()) == fullscreenDisplayMode;
    checkForFullscreenTransition(fullscreenNow, path, page);
    auto session = getActiveSession(path);
    // In the normal views pages come from checkpoints.
    if (!fullscreenStacks.empty()) {
        session->push(page);
    }
    changed(path);
}

void BackStackManager::onBackStackCheckpoint(const std::shared_ptr<BackStackCheckpoint>& event)
{
    const auto path = event->getPath();
    if (!path) {
        return;
    }
    const std::int32_t page = event->getPageNumber();
    checkForFullscreenTransition(event->isFullscreen(), path, page);
    Session target;
    if (!fullscreenStacks.empty()) {
        const auto found = std::find_if(fullscreenStacks.rbegin(), fullscreenStacks.rend(),
                                        [&](const Session& session) { return samePath(session->path, path); });
        if (found != fullscreenStacks.rend()) {
            target = *found;
        }
    } else {
        target = firstNormalSession(path);
    }
    if (!target) {
        target = getActiveSession(path);
    }
    target->push(page);
    const std::int32_t second = event->getSecondPage();
    if (second != noSecondPage) {
        target->push(second);
    }
    changed(path);
}

void BackStackManager::onEnteringFullscreen(const std::shared_ptr<EnteringFullscreen>& event)
{
    const auto path = event->getPath();
    if (!path) {
        return;
    }
    auto session = getActiveSession(path);
    fullscreenStacks = {session};
    changed(path);
}

void BackStackManager::onLeavingFullscreen(const std::shared_ptr<LeavingFullscreen>&)
{
    if (!fullscreenStacks.empty()) {
        leaveFullscreen(true);
    }
}

void BackStackManager::onGoBack(const std::shared_ptr<GoBack>& event)
{
    const auto path = event->getCurrentPath();
    if (!path) {
        return;
    }
    const std::int32_t currentPage = event->getCurrentPageNumber();
    const auto session = getActiveSession(path);
    if (!session->pageNumberStack.empty()) {
        const std::int32_t top = session->pageNumberStack.back();
        session->pageNumberStack.pop_back();
        if (top != currentPage) {
            raiseNavigateEvent(session->path, top);
            return;
        }
        // The page shown was on top: the next one is taken when this comes back.
        eventBus->goBack()->dispatch(event);
        changed(path);
        return;
    }
    if (fullscreenStacks.size() < 2) {
        return;
    }
    fullscreenStacks.pop_back();
    const Session previous = fullscreenStacks.back();
    std::int32_t page = 1;
    if (!previous->pageNumberStack.empty()) {
        page = previous->pageNumberStack.back();
        previous->pageNumberStack.pop_back();
    }
    raiseNavigateEvent(previous->path, page);
}

void BackStackManager::raiseNavigateEvent(const std::shared_ptr<NodeIDList>& path, std::int32_t pageNumber)
{
    auto event = NavigatePath::make(path, pageNumber);
    event->setDisplayMode(static_cast<NavDisplayMode>(fullscreenStacks.empty() ? 0 : fullscreenDisplayMode));
    event->setPathMode(static_cast<NavPathMode>(0));
    lastNavigatePath = event;
    eventBus->navigatePath()->dispatch(event);
    changed(path);
}

void BackStackManager::onClearBackStackSession(const std::shared_ptr<ClearBackStackSession>& event)
{
    const auto path = event->getPath();
    if (!path) {
        return;
    }
    std::erase_if(nonFullscreenStacks, [&](const Session& session) { return samePath(session->path, path); });
}

} // namespace Pontrel
