// The services' back-stack manager, driven by events raised through the
// core as the interface raises them, and watched through what it raises.

#include "Pontrel/Managers/BackStackManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/helpers/NodeIdentity.h"

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Pontrel;
using Pages = std::vector<std::int32_t>;

namespace {

// Makes a new list on each call. The tests share one manager, so each of them uses node numbers of
// its own and doesn't meet the history another test left behind.
std::shared_ptr<NodeIDList> pathOf(std::initializer_list<std::int64_t> ids)
{
    auto path = NodeIDList::make();
    for (const std::int64_t id : ids) {
        path->push_back(NodeID::makeChannelNodeID(id));
    }
    return path;
}

// One event seen on the bus: what, about which path, and its values.
struct Seen {
    // One of "changed", "navigate" or "back". Fields that a kind doesn't carry keep their zero or
    // false, so page means nothing for "changed".
    std::string kind;
    std::shared_ptr<NodeIDList> path;
    std::int32_t page = 0;
    std::int32_t displayMode = 0;
    bool backPossible = false;
};

class BackStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InteropInit::load();
        const auto app = ApplicationServices::instance();
        bus = app->eventBus;
        // Taken from the application's shared services, so its stacks live on from test to test;
        // only the fixture's own members start fresh.
        manager = app->managers->backStackManager;
        watched.subscribeOnMain(bus->backStackChanged(), [this](const std::shared_ptr<BackStackChanged>& event) {
            seen.push_back({"changed", event->getPath(), 0, 0, event->isBackPossible()});
        });
        watched.subscribeOnMain(bus->navigatePath(), [this](const std::shared_ptr<NavigatePath>& event) {
            seen.push_back({"navigate", event->getPath(), event->getPageNumber(),
                            static_cast<std::int32_t>(event->getDisplayMode())});
        });
        // Sees the test's own GoBack as well as any the manager raises, so every count of "back"
        // includes the one that started it.
        watched.subscribeOnMain(bus->goBack(), [this](const std::shared_ptr<GoBack>& event) {
            seen.push_back({"back", event->getCurrentPath(), event->getCurrentPageNumber()});
        });
    }

    // Raised through the core, then every hop settled: the core's workers,
    // the bridge's delivery queue and the main queue, until nothing follows.
    template <class E>
    void raise(const std::shared_ptr<KeldarEventBusDispatcher<E>>& dispatcher, const std::shared_ptr<E>& event)
    {
        // Forgets what earlier raises caused, so after several calls the checks see only the
        // events of the last one. It also invalidates a pointer obtained from last().
        seen.clear();
        dispatcher->dispatch(event);
        ASSERT_TRUE(VelmorTest::drainQueues({Halvik::WorkQueues::Main(), Halvik::WorkQueues::Background(),
                                             Halvik::VelmorDocsWorkQueues::mainWorkerQueue(),
                                             EventBusStatics::workQueue()}));
    }
    // Display mode 0 is a normal navigation and 2 the full-screen one in these tests. The event is
    // watched too, so it shows up as a "navigate" of its own.
    void navigate(const std::shared_ptr<NodeIDList>& path, std::int32_t page, std::int32_t displayMode = 0)
    {
        auto event = NavigatePath::make(path, page);
        event->setDisplayMode(static_cast<NavDisplayMode>(displayMode));
        raise(bus->navigatePath(), event);
    }
    // A second page of -1 means there is none; any page given there is recorded after the first.
    // The fullscreen flag selects the full-screen history instead of the normal one.
    void checkpoint(const std::shared_ptr<NodeIDList>& path, std::int32_t page, std::int32_t second = -1,
                    bool fullscreen = false)
    {
        raise(bus->backStackCheckpoint(), BackStackCheckpoint::make(path, page, fullscreen, second));
    }
    // The page is the one being shown when the user goes back, not the one to go to. The manager
    // compares it with the top of the history.
    void goBack(const std::shared_ptr<NodeIDList>& path, std::int32_t page)
    {
        raise(bus->goBack(), GoBack::make(path, page));
    }

    // What was seen, sorted: events of separate raises may overtake each
    // other on the way back.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> names;
        for (const auto& event : seen) {
            names.push_back(event.kind);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Searches from the newest event backwards and gives null when the kind wasn't seen. The
    // pointer refers into seen, so it is good only until the next raise.
    const Seen* last(const std::string& kind) const
    {
        const auto found = std::find_if(seen.rbegin(), seen.rend(), [&](const Seen& e) { return e.kind == kind; });
        return found == seen.rend() ? nullptr : &*found;
    }
    // The one normal history of the path.
    Pages normalPages(const std::shared_ptr<NodeIDList>& path) const
    {
        // Collects every match instead of stopping at the first, so a second session for the same
        // path is noticed.
        std::vector<Pages> found;
        for (const auto& session : manager->nonFullscreenStacks) {
            if (session->path == path) {
                found.push_back(session->pageNumberStack);
            }
        }
        // A missing session also returns empty pages, and this count is what tells it from a
        // session that exists without pages.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? Pages{} : found.front();
    }

    std::shared_ptr<BridgeEventBus> bus;
    std::shared_ptr<BackStackManager> manager;
    std::vector<Seen> seen;
    // Declared last and therefore destroyed first, before the seen list its callbacks write to.
    Halvik::Subscriptions watched;
};

} // namespace

// The navigation creates the session but doesn't record page 3: in normal mode pages enter the
// history through checkpoints. The "navigate" among the kinds is the test's own event.
TEST_F(BackStackTest, ANormalNavigationToANewPathMakesAnEmptyHistoryAndSaysBackIsNotPossible)
{
    const auto path = pathOf({1, 10});
    navigate(path, 3);
    EXPECT_EQ(normalPages(path), Pages{});
    EXPECT_TRUE(manager->fullscreenStacks.empty());
    ASSERT_EQ(kinds(), (std::vector<std::string>{"changed", "navigate"}));
    EXPECT_TRUE(last("changed")->path == path);
    EXPECT_FALSE(last("changed")->backPossible);
}

TEST_F(BackStackTest, CheckpointsRecordTheirPagesWithoutRepeatingTheTop)
{
    struct Row {
        std::vector<std::pair<std::int32_t, std::int32_t>> checkpoints; // page, second page
        Pages stack;
    };
    std::int64_t node = 20;
    // In the first row the repeated 4 is dropped. The second records both pages of one checkpoint.
    // In the third, 0 and -3 both count as page 1, so the second of them repeats the top and only
    // one 1 remains.
    for (const Row& row : {Row{{{4, -1}, {4, -1}, {9, -1}, {2, -1}}, {4, 9, 2}}, Row{{{6, 8}}, {6, 8}},
                           Row{{{0, -1}, {-3, -1}}, {1}}}) {
        const auto path = pathOf({1, ++node});
        SCOPED_TRACE(node);
        for (const auto& [page, second] : row.checkpoints) {
            checkpoint(path, page, second);
        }
        EXPECT_EQ(normalPages(path), row.stack);
        // Only the last checkpoint's events are left here. In the third row that checkpoint added
        // no page, yet the change is still raised.
        ASSERT_EQ(kinds(), (std::vector<std::string>{"changed"}));
        EXPECT_TRUE(last("changed")->backPossible);
        EXPECT_TRUE(manager->backPossible(path));
    }
}

// The history is 4, 9 and page 9 is showing. The first step removes 9, because going there would
// lead nowhere, and raises GoBack again with the same page. The second step finds 4 on top,
// removes it and navigates there. That makes two "back", two "changed" and one "navigate", and
// leaves no pages.
TEST_F(BackStackTest, GoingBackFromTheTopPageRaisesGoBackAgainThenNavigatesToTheNextAndKnowsItsOwnNavigation)
{
    const auto path = pathOf({1, 30});
    checkpoint(path, 4);
    checkpoint(path, 9);
    goBack(path, 9);
    // Ours and the one raised again; a change for each step; the navigation.
    ASSERT_EQ(kinds(), (std::vector<std::string>{"back", "back", "changed", "changed", "navigate"}));
    EXPECT_TRUE(last("navigate")->path == path);
    EXPECT_EQ(last("navigate")->page, 4);
    EXPECT_EQ(last("navigate")->displayMode, 0);
    for (const auto& event : seen) {
        // Reads as "if it is a back, its page is 9": the event raised again still names the page
        // being left, not the new top.
        EXPECT_TRUE(event.kind != "back" || event.page == 9);
    }
    // The navigation came back, was known and recorded nothing.
    EXPECT_EQ(normalPages(path), Pages{});
    // The remembered path is cleared once the manager's own navigation has come back, so a later
    // navigation by the user isn't mistaken for it.
    EXPECT_EQ(manager->lastNavigatePath, nullptr);
}

TEST_F(BackStackTest, GoingBackFromAnotherPageNavigatesToTheTopAtOnceAndWithoutPagesDoesNothing)
{
    const auto path = pathOf({1, 31});
    for (const std::int32_t page : {4, 9, 2}) {
        checkpoint(path, page);
    }
    // Page 6 isn't the top of 4, 9, 2, so nothing has to be skipped: one step removes 2 and
    // navigates to it, with no second GoBack.
    goBack(path, 6);
    ASSERT_EQ(kinds(), (std::vector<std::string>{"back", "changed", "navigate"}));
    EXPECT_EQ(last("navigate")->page, 2);
    EXPECT_TRUE(last("changed")->backPossible);
    EXPECT_EQ(normalPages(path), (Pages{4, 9}));

    // A path without history: the only event is the one the test raised.
    goBack(pathOf({1, 32}), 1);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"back"})) << "nothing raised";
}

TEST_F(BackStackTest, AFullScreenNavigationStartsAStayWhoseOnlyHistoryIsThePaths)
{
    const auto path = pathOf({1, 40});
    checkpoint(path, 2);
    navigate(path, 5, 2);
    ASSERT_EQ(manager->fullscreenStacks.size(), 1u);
    EXPECT_TRUE(manager->fullscreenStacks.front()->path == path);
    // The stay's history begins with the 2 from the normal checkpoint and adds 5. Unlike a normal
    // navigation, a full-screen one records its page.
    EXPECT_EQ(manager->fullscreenStacks.front()->pageNumberStack, (Pages{2, 5})) << "the page pushed once";
}

TEST_F(BackStackTest, GoingBackInFullScreenWithoutPagesReturnsToThePreviousDocumentsTopPageOrItsFirst)
{
    struct Row {
        bool previousHasPage;
        std::int32_t returnPage;
    };
    std::int64_t node = 50;
    // A full-screen navigation leaves page 3 in the previous document's history, while
    // EnteringFullscreen alone leaves none, and then the way back leads to page 1.
    for (const Row& row : {Row{true, 3}, Row{false, 1}}) {
        SCOPED_TRACE(row.returnPage);
        const auto previous = pathOf({1, ++node});
        const auto current = pathOf({1, ++node});
        if (row.previousHasPage) {
            navigate(previous, 3, 2);
        } else {
            raise(bus->enteringFullscreen(), EnteringFullscreen::make(previous));
        }
        navigate(current, 7, 2);
        ASSERT_EQ(manager->fullscreenStacks.size(), 2u);

        // The current document's history holds just 7, the page being left. With that gone there
        // is nothing to return to within it, so its session is dropped and the one before it takes
        // over.
        goBack(current, 7);
        const Seen* navigation = last("navigate");
        ASSERT_NE(navigation, nullptr);
        EXPECT_TRUE(navigation->path == previous);
        EXPECT_EQ(navigation->page, row.returnPage);
        // Returning to the previous document stays in full screen.
        EXPECT_EQ(navigation->displayMode, 2);
        ASSERT_EQ(manager->fullscreenStacks.size(), 1u);
        EXPECT_TRUE(manager->fullscreenStacks.front()->path == previous);

        // Ends the stay within the loop, since the manager is shared and a leftover session would
        // break the next row's count of two.
        raise(bus->leavingFullscreen(), LeavingFullscreen::make());
        EXPECT_TRUE(manager->fullscreenStacks.empty());
    }
}

TEST_F(BackStackTest, LeavingAStayOfSeveralDocumentsDropsTheOldestPageOfTheLastWhichReplacesItsNormalHistory)
{
    const auto first = pathOf({1, 60});
    const auto latest = pathOf({1, 61});
    checkpoint(latest, 1);
    checkpoint(latest, 2);
    raise(bus->enteringFullscreen(), EnteringFullscreen::make(first));
    // Only the first document of a stay brings its normal history along. This one comes second, so
    // it starts with 4 alone and not with the 1 and 2 recorded above.
    navigate(latest, 4, 2);
    checkpoint(latest, 5, -1, true);
    ASSERT_EQ(manager->fullscreenStacks.size(), 2u);
    EXPECT_EQ(manager->fullscreenStacks.back()->pageNumberStack, (Pages{4, 5}));

    raise(bus->leavingFullscreen(), LeavingFullscreen::make());
    EXPECT_TRUE(manager->fullscreenStacks.empty());
    // Leaving drops 4, the oldest of 4, 5, and the remaining 5 replaces the normal 1, 2 instead of
    // being added to it.
    EXPECT_EQ(normalPages(latest), (Pages{5}));
    EXPECT_TRUE(manager->nonFullscreenStacks.back()->path == latest);
    // One change is raised, for the last document; the first document of the stay gets none.
    ASSERT_EQ(kinds(), (std::vector<std::string>{"changed"}));
    EXPECT_TRUE(last("changed")->path == latest);
    EXPECT_TRUE(last("changed")->backPossible);
}

TEST_F(BackStackTest, ClearingAPathWithOnlyAFullScreenHistoryAndAskingAboutAnUnseenPathChangeNothing)
{
    const auto normal = pathOf({1, 70});
    const auto onlyFullscreen = pathOf({1, 71});
    raise(bus->enteringFullscreen(), EnteringFullscreen::make(normal));
    navigate(onlyFullscreen, 2, 2);
    // Counted here and compared later, because the shared manager may already hold normal sessions
    // of other paths.
    const auto normalCount = manager->nonFullscreenStacks.size();
    ASSERT_EQ(manager->fullscreenStacks.size(), 2u);

    raise(bus->clearBackStackSession(), ClearBackStackSession::make(onlyFullscreen));
    // ClearBackStackSession itself isn't watched, so an empty list means that the manager raised
    // nothing in reply.
    EXPECT_TRUE(seen.empty()) << "nothing raised";
    EXPECT_EQ(manager->nonFullscreenStacks.size(), normalCount);
    EXPECT_EQ(manager->fullscreenStacks.size(), 2u);

    // Asking about an unknown path answers false and must not create a session for it, which the
    // two counts below confirm.
    EXPECT_FALSE(manager->backPossible(pathOf({1, 72})));
    EXPECT_EQ(manager->nonFullscreenStacks.size(), normalCount);
    EXPECT_EQ(manager->fullscreenStacks.size(), 2u);
}
