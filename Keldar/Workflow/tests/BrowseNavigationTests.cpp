// The browse path: navigation events replace the shown path or are grafted
// onto it where they meet, the workflow is handed the whole new path, and
// the path is raised to be saved.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Workflow/tests/BrowseStoreTest.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using namespace VelmorTest;

constexpr HandlerId kSavedPathRecorderId = 60602;

// Drives the browse controller with NavigatePath events over a small fixed set of nodes, named by
// letters. Each navigation is checked by what the workflow was told to display and by the path
// raised to be saved.
class BrowseNavigationTest : public BrowseStoreTest {
protected:
    BrowseNavigationTest()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const auto save = boost::dynamic_pointer_cast<AppEvents::SaveNavigatePath>(event);
                std::lock_guard<std::mutex> lock(savedMutex_);
                saved_.push_back(pathText(save->getPath()));
            },
            kSavedPathRecorderId, typeid(AppEvents::SaveNavigatePath));
        // Comes before the nodes are made, because the index and the libraries they go into belong
        // to the store.
        openStore();
        // Channel nodes: P Q R S T U A B C X G H are documents, K F folders.
        std::int64_t next = 1;
        // Ids follow the order of the names from 1, so P is ChannelNode-1 and D is ChannelNode-15.
        for (const char* name : {"P", "Q", "R", "S", "T", "U", "A", "B", "C", "X", "G", "H", "K", "F", "D"}) {
            const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(next), name);
            if (std::string(name) == "K" || std::string(name) == "F") {
                node->setNodeType(Node::NODE_TYPE_FOLDER);
            }
            channelNodes()->putNode(node);
            ids[name] = node->getIDPtr();
            ++next;
        }
        // Libraries: M and L hold the single folder K and F, W holds K and
        // A, J holds the single document D.
        library("M", 30, {"K"});
        library("L", 31, {"F"});
        library("W", 32, {"K", "A"});
        library("J", 33, {"D"});
        // Entered last, when all nodes and child lists are in place.
        enter();
    }
    ~BrowseNavigationTest() override
    {
        // Saved-path deliveries still queued use this fixture's mutex and list, so they run before
        // those are destroyed.
        drainNamedQueues();
        EventBus::sharedInstance().unsubscribe(kSavedPathRecorderId);
    }

    // The children must already have been named: at() throws for an unknown name, so a library
    // can't be given a null child by mistake.
    void library(const std::string& name, std::int64_t id, const std::vector<std::string>& children)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeLibraryNodeID(id), name);
        libraries()->putNode(node);
        auto list = boost::make_shared<NodeIDList>();
        for (const std::string& child : children) {
            list->push_back(ids.at(child));
        }
        libraries()->putChildren(node->getIDPtr(), list);
        ids[name] = node->getIDPtr();
    }

    NodeIDList path(const std::vector<std::string>& names) const
    {
        NodeIDList result;
        for (const std::string& name : names) {
            result.push_back(ids.at(name));
        }
        return result;
    }
    std::string text(const std::vector<std::string>& names) const { return pathText(path(names)); }

    // Path mode 0 replaces the shown path; the tests use 2 and 7 to graft onto it.
    boost::shared_ptr<AppEvents::NavigatePath> navigation(const std::vector<std::string>& names, int pathMode,
                                                          int displayMode = 0, int page = 0) const
    {
        auto event = boost::make_shared<AppEvents::NavigatePath>(path(names), page);
        event->setPathMode(AppEvents::NavPathMode{pathMode});
        event->setDisplayMode(AppEvents::NavDisplayMode{displayMode});
        return event;
    }

    // Raises the navigation and waits for its display and its saved path.
    ::testing::AssertionResult navigate(const boost::shared_ptr<AppEvents::NavigatePath>& event)
    {
        // Counted before raising, so that an earlier navigation's save can't be taken for this
        // one's. The display and the save are waited for separately, as one may arrive before the
        // other.
        const std::size_t savedBefore = saved().size();
        if (auto settled = raiseAndSettle(event); !settled) {
            return settled;
        }
        if (!pumpMainLoopUntil([&] { return saved().size() > savedBefore; })) {
            return ::testing::AssertionFailure() << "no path was raised to be saved";
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> saved() const
    {
        std::lock_guard<std::mutex> lock(savedMutex_);
        return saved_;
    }

    std::map<std::string, NodeIDPtr> ids;

private:
    mutable std::mutex savedMutex_;
    std::vector<std::string> saved_;
};

} // namespace

// The first incoming entry is looked for in the shown path; from the match on, the incoming path
// takes over. With P Q R S shown and R T U incoming, R matches the third entry, P Q is kept, S is
// dropped and the result is P Q R T U.
TEST_F(BrowseNavigationTest, PathsAreReplacedOrGraftedWhereTheyMeet)
{
    struct Case {
        const char* what;
        std::vector<std::string> shown;
        std::vector<std::string> incoming;
        int pathMode;
        std::vector<std::string> expected;
    };
    // A library matches a folder only if that folder is its single child. M holds just K, so M C
    // onto A K B gives A M C, with M itself in K's place. W has two children and J holds a
    // document, so their paths are appended whole.
    const Case cases[] = {
        {"graft at the matching entry", {"P", "Q", "R", "S"}, {"R", "T", "U"}, 2, {"P", "Q", "R", "T", "U"}},
        {"graft of an empty path shows the path again", {"P", "Q"}, {}, 2, {"P", "Q"}},
        {"a single-folder library stands for its folder", {"A", "K", "B"}, {"M", "C"}, 2, {"A", "M", "C"}},
        {"so does it in the shown path", {"L", "G"}, {"F", "H"}, 2, {"F", "H"}},
        {"a library of two children matches nothing", {"A", "K", "B"}, {"W", "C"}, 2, {"A", "K", "B", "W", "C"}},
        {"a single document is no folder", {"D", "B"}, {"J", "C"}, 2, {"D", "B", "J", "C"}},
        {"no match appends", {"A", "B", "C"}, {"X"}, 2, {"A", "B", "C", "X"}},
        {"other modes graft too", {"A", "B", "C"}, {"B", "D"}, 7, {"A", "B", "D"}},
        {"mode 0 replaces", {"A", "B", "C"}, {"X", "G"}, 0, {"X", "G"}},
        {"mode 0 with an empty path empties it", {"A", "B"}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The controller keeps its path from case to case, so a replacing navigation first sets
        // the one this case starts from.
        ASSERT_TRUE(navigate(navigation(c.shown, 0)));
        ASSERT_TRUE(navigate(navigation(c.incoming, c.pathMode, 1)));
        // Path mode 0 is expected even where 2 or 7 was raised, since the workflow is handed the
        // finished path. Display mode 1 tells this call from the one that set up the case.
        EXPECT_EQ(workflow->texts().back(), "display " + text(c.expected) + " page 0 path mode 0 display mode 1");
        EXPECT_EQ(saved().back(), text(c.expected));
        EXPECT_EQ(pathText(*controller->getCurrentPath()), text(c.expected));
    }
}

TEST_F(BrowseNavigationTest, GraftingOntoNothingGivesTheIncomingPath)
{
    // No path has been shown yet, so there is nothing to match and R T is taken whole.
    ASSERT_TRUE(navigate(navigation({"R", "T"}, 2)));
    EXPECT_EQ(workflow->texts().back(), "display " + text({"R", "T"}) + " page 0 path mode 0 display mode 0");
}

TEST_F(BrowseNavigationTest, TheHandedOverEventSaysOnlyWhetherThePathWasRestored)
{
    // Path mode 1 is the one that reaches the workflow unchanged; the grafting mode 2 below
    // arrives as 0.
    ASSERT_TRUE(navigate(navigation({"P", "Q"}, 1, 2)));
    EXPECT_EQ(workflow->texts().back(), "display " + text({"P", "Q"}) + " page 0 path mode 1 display mode 2");

    // A page other than 0 selects the jumping call. Page 12 is passed beside the event, whose own
    // page stays 0.
    ASSERT_TRUE(navigate(navigation({"R"}, 2, 1, 12)));
    EXPECT_EQ(workflow->texts().back(),
              "displayAndJumpToPage " + text({"P", "Q", "R"}) + " page 0 path mode 0 display mode 1 to page 12");
    EXPECT_EQ(saved().back(), text({"P", "Q", "R"}));
}

TEST_F(BrowseNavigationTest, ALibraryThatResolvesToNothingEndsTheNavigation)
{
    ASSERT_TRUE(navigate(navigation({"P", "Q"}, 0)));
    // Taken once the first navigation has settled, so that any further call or save would show as
    // a difference.
    const std::size_t calls = workflow->size();
    const std::size_t savedBefore = saved().size();

    // Library 99 was never put into the store. The path is built by hand because the id has no
    // letter in the fixture.
    auto event = boost::make_shared<AppEvents::NavigatePath>(NodeIDList{NodeID::makeLibraryNodeID(99), ids.at("C")}, 0);
    event->setPathMode(AppEvents::NavPathMode{2});
    // navigate() would wait here for a display that is not meant to come, so the queues are only
    // drained.
    raiseAndDrain(event);
    EXPECT_EQ(workflow->size(), calls);
    EXPECT_EQ(saved().size(), savedBefore);
    EXPECT_EQ(pathText(*controller->getCurrentPath()), text({"P", "Q"}));

    // The next navigation is handled as usual.
    ASSERT_TRUE(navigate(navigation({"Q", "R"}, 2)));
    // Q matches the second entry of the untouched P Q, which gives P Q R; the failed navigation
    // left nothing behind.
    EXPECT_EQ(saved().back(), text({"P", "Q", "R"}));
}

// Only the pair M and K is tried both ways round. M does not match F because its single folder is
// K.
TEST_F(BrowseNavigationTest, NodesMatchInBothArgumentOrders)
{
    struct Case {
        std::string a;
        std::string b;
        bool match;
    };
    const Case cases[] = {
        {"M", "K", true},  {"K", "M", true},  {"M", "F", false}, {"W", "K", false},
        {"J", "D", false}, {"P", "P", true},  {"P", "Q", false},
    };
    // Ids are compared directly, without raising an event, so nothing needs to be waited for.
    for (const Case& c : cases) {
        EXPECT_EQ(controller->nodesMatch(ids.at(c.a), ids.at(c.b)), c.match) << c.a << " " << c.b;
    }
    // Two identities that resolve to nothing count as the same.
    EXPECT_TRUE(controller->nodesMatch(NodeID::makeChannelNodeID(501), NodeID::makeChannelNodeID(502)));
}
