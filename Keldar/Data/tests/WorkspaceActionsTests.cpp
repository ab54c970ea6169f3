// The client-side actions on workspaces, saved searches and notebooks, run
// against a real data store in a scratch data home: its workspace source,
// saved searches and searches menu are the production ones, written to and
// read back from their files. Document entries are titled nodes the test
// serves itself.

#include "Keldar/Data/AddToWorkspaceAction.h"
#include "Keldar/Data/AddWorkspaceFolderAction.h"
#include "Keldar/Data/DeleteWorkspaceAction.h"
#include "Keldar/Data/DeleteWorkspaceFolderAction.h"
#include "Keldar/Data/MoveUpInWorkspaceAction.h"
#include "Keldar/Data/RemoveFromWorkspaceAction.h"
#include "Keldar/Data/RenameNotebookAction.h"
#include "Keldar/Data/RenameSavedSearchAction.h"
#include "Keldar/Data/RenameWorkspaceAction.h"
#include "Keldar/Data/RenameWorkspaceFolderAction.h"
#include "Keldar/Data/SaveSearchAction.h"
#include "Keldar/Data/UnsaveSearchAction.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SavedSearches.h"
#include "Keldar/Data/NodeSource/SearchesMenuSource.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/NodeSource/tests/WorkspaceRootInvalidations.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/XML/tests/RecordingSimpleXMLProcessor.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/Data/tests/NodeIDLists.h"
#include "Keldar/Data/tests/TitledNodes.h"
#include "Keldar/Data/tests/WorkspaceActionsStore.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::WorkspaceActionsTest;
using VelmorTest::idTexts;

namespace {

// The node events the actions and the workspace source raise, counted per
// kind and identity as the worker pool delivers them.
class WorkspaceActionEvents {
public:
    // Subscribes by exact event type. Keys read like "deleted Workspace-0"; a selection has two
    // identities, parent first, as in "select Workspace-0 WorkspaceFolder-0". Create the object
    // after the setup steps whose events should not count.
    WorkspaceActionEvents()
    {
        watch<NodeEvents::NodeDeleted>("deleted");
        watch<NodeEvents::NodeInvalidatedChildren>("children");
        watch<NodeEvents::NodePropertiesUpdated>("properties");
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const auto selection = boost::dynamic_pointer_cast<ViewEvents::NodeSelectionRequired>(event);
                record("select " + selection->getParent()->getID().toString() + " "
                       + selection->getSelection()->getID().toString());
            },
            handlers_.nextHandlerId(), typeid(ViewEvents::NodeSelectionRequired));
    }
    ~WorkspaceActionEvents()
    {
        // The handlers capture this, so new deliveries are stopped first and those under way are
        // waited for. Only then may the map and the mutex go.
        handlers_.unsubscribeAll();
        // A delivery already on its way may still be recording.
        VelmorTest::drainNamedQueues();
        // Taking the lock once more waits for a handler that is still inside record() to leave it
        // before the members are destroyed.
        const std::lock_guard<std::mutex> lock(mutex_);
    }

    int count(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A lookup rather than operator[], which would insert the key and is not available on a
        // const map. A key never seen counts as 0.
        const auto found = counts_.find(key);
        return found == counts_.end() ? 0 : found->second;
    }
    // Waits for the count, then lets late duplicates arrive by draining the
    // worker pool.
    bool reaches(const std::string& key, int expected) const
    {
        // Waiting uses "at least" and the final check "exactly". With 1 expected and two
        // deliveries, the wait ends at the first, the drain lets the second in, and the count of 2
        // makes the result false.
        const bool reached = VelmorTest::waitUntil([&] { return count(key) >= expected; });
        VelmorTest::drainNamedQueues();
        return reached && count(key) == expected;
    }

private:
    template <class E>
    void watch(const std::string& kind)
    {
        // The typeid selects the event class and the cast to the same class then gives access to
        // its identity, so the cast cannot fail for an event of exactly that class.
        EventBus::sharedInstance().subscribe(
            [this, kind](const EventPtr& event) {
                record(kind + " " + boost::dynamic_pointer_cast<E>(event)->getID()->toString());
            },
            handlers_.nextHandlerId(), typeid(E));
    }
    void record(const std::string& key)
    {
        // Deliveries come from worker threads while the test thread reads the counts.
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[key];
    }

    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
    HasEventHandlers handlers_;
};

} // namespace

// The actions are built on a null node, so name() and icon() must not touch the node. The table
// also pins that several actions share an icon.
TEST(WorkspaceActionNames, NamesAndIcons)
{
    struct Case {
        boost::shared_ptr<NodeAction> action;
        std::string name, icon;
    };
    const NodePtr node;
    const std::vector<Case> cases{
        {boost::make_shared<AddToWorkspaceAction>(node), "Add to Workspace", "action_workspace"},
        {boost::make_shared<RenameWorkspaceAction>(node), "Rename Workspace", "action_rename"},
        {boost::make_shared<RenameWorkspaceFolderAction>(node), "Rename Workspace Folder", "action_rename"},
        {boost::make_shared<AddWorkspaceFolderAction>(node), "New Workspace Folder", "action_new_folder"},
        {boost::make_shared<RemoveFromWorkspaceAction>(node), "Remove from Workspace", "action_unworkspace"},
        {boost::make_shared<MoveIntoWorkspaceFolderAction>(node), "Move into folder", "action_send_to_folder"},
        {boost::make_shared<MoveUpInWorkspaceAction>(node), "Move up", "action_move_up"},
        {boost::make_shared<DeleteWorkspaceAction>(node), "Delete Workspace", "action_close"},
        {boost::make_shared<DeleteWorkspaceFolderAction>(node), "Delete Workspace Folder", "action_close"},
        {boost::make_shared<RenameNotebookAction>(node), "Rename Notebook", "action_rename"},
        {boost::make_shared<SaveSearchAction>(node), "Save Search", "action_savesearch"},
        {boost::make_shared<UnsaveSearchAction>(node), "Remove Search", "action_savesearch"},
        {boost::make_shared<RenameSavedSearchAction>(node), "Rename Saved Search", "action_rename"},
    };
    // The name is added to the icon check because icons repeat: "action_rename" alone would not
    // tell which case failed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->name(), c.name);
        EXPECT_EQ(c.action->icon(), c.icon) << c.name;
    }
}

TEST_F(WorkspaceActionsTest, ANewFolderIsAnnouncedForSelectionBeforeItJoinsItsParentsList)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    addEntry(workspace, document(1, "Budget.xlsx"));
    WorkspaceActionEvents events;
    // The parent's list changes only after the selection was asked for: the
    // list's signal waits for the event (a wrong order times out here).
    std::atomic<bool> selectionFirst{false};
    boost::signals2::scoped_connection changed
        = WorkspaceSource::workspaceChildrenChanged.connect([&](const NodeIDPtr& id) {
              if (*id == *workspace) {
                  // The slot runs inside the action's own call and holds it up while a worker
                  // delivers the event. Were the selection raised after the list change, it could
                  // not arrive during this wait, and the flag would stay false.
                  selectionFirst = VelmorTest::waitUntil(
                      [&] { return events.count("select Workspace-0 WorkspaceFolder-0") == 1; });
              }
          });
    // Created after the setup, so that the writes for the workspace and its first entry are not
    // counted.
    VelmorTest::WorkspaceRootInvalidations writes;

    const auto add = action<AddWorkspaceFolderAction>(nodeOf(workspace));
    add->setNewName("Drafts");
    add->execute();

    EXPECT_TRUE(selectionFirst);
    // The new folder goes behind the entries already present.
    EXPECT_EQ(children(workspace), "ChannelNode-1 WorkspaceFolder-0");
    EXPECT_EQ(nodeOf(NodeID::make(NodeClasses::WorkspaceFolder, 0))->getTitle(), "Drafts");
    // Creating the folder and listing it under its parent share one batch, hence one write.
    EXPECT_EQ(writes.count, 1);
    // The reopened store has to get the list from the file, which shows that the write held the
    // finished state.
    open();
    EXPECT_EQ(children(workspace), "ChannelNode-1 WorkspaceFolder-0");
}

// Builds two workspaces in which "Drafts" is a direct child of the first but lies one level
// deeper, inside "Inner", in the second. The same name is thus refused in one and accepted in the
// other.
TEST_F(WorkspaceActionsTest, NameRulesCompareTitlesByteForByteAmongDirectChildren)
{
    const NodeIDPtr first = addWorkspace("Projects");
    const NodeIDPtr second = addWorkspace("Archive");
    addEntry(first, document(1, "Drafts"));
    const NodeIDPtr inner = addFolder("Inner", second);
    addEntry(inner, document(2, "Drafts"));
    const NodeIDPtr sibling = addFolder("Old", second);

    const auto newFolderInFirst = action<AddWorkspaceFolderAction>(nodeOf(first));
    const auto newFolderInSecond = action<AddWorkspaceFolderAction>(nodeOf(second));
    const auto renameWorkspace = action<RenameWorkspaceAction>(nodeOf(first));
    const auto renameFolder = action<RenameWorkspaceFolderAction>(nodeOf(inner));
    // The rule is held by reference to the common base, so one table serves three kinds of action.
    // The actions above must outlive the table.
    struct Case {
        Renameable& rule;
        std::string name;
        bool valid;
    };
    const std::vector<Case> cases{
        {*newFolderInFirst, "Drafts", false},   // beside a document entry of that title
        {*newFolderInSecond, "Drafts", true},   // that title only inside a sub-folder
        {*newFolderInFirst, "drafts", true},    // case counts
        {*newFolderInFirst, "Drafts ", true},   // nothing trimmed
        {*newFolderInSecond, "Inner", false},   // a folder's title
        {*renameWorkspace, "Projects", false},  // its own present title
        {*renameWorkspace, "Archive", false},   // another workspace's
        {*renameWorkspace, "Budget", true},
        {*renameWorkspace, "", true},
        {*renameFolder, "Inner", false},        // its own present title
        {*renameFolder, "Old", false},          // a sibling's
        {*renameFolder, "Drafts", true},        // only inside the folder itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule.nameIsValid(c.name), c.valid) << "'" << c.name << "'";
    }
    (void)sibling;

    CoreLogCapture log;
    // Without a server the siblings cannot be looked up, and the name is refused rather than let
    // through, even one that no sibling has.
    const auto withoutServer = action<RenameWorkspaceFolderAction>(nodeOf(inner), false);
    EXPECT_FALSE(withoutServer->nameIsValid("Anything"));
    const auto lines = log.matching("Server not available!");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    // The message appears on the RenameWorkspaceAction channel although a folder rename was asked;
    // filter on that channel when looking for it.
    EXPECT_EQ(lines[0].channel, "RenameWorkspaceAction");
}

TEST_F(WorkspaceActionsTest, RenamingAWorkspaceAnnouncesItAlsoWithoutAServer)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    std::vector<std::string> renamed;
    boost::signals2::scoped_connection connection = WorkspaceSource::workspaceRenamed.connect(
        [&](const NodeIDPtr& id) { renamed.push_back(id->toString()); });
    VelmorTest::WorkspaceRootInvalidations writes;
    CoreLogCapture log;

    const auto rename = action<RenameWorkspaceAction>(nodeOf(workspace), false);
    rename->setNewName("Clients");
    rename->execute();
    // The signal is raised even though nothing was renamed: title and file are unchanged. A
    // listener must therefore read the title again and not take the signal as proof of a change.
    EXPECT_EQ(renamed, std::vector<std::string>{"Workspace-0"});
    EXPECT_EQ(nodeOf(workspace)->getTitle(), "Projects");
    EXPECT_EQ(writes.count, 0);
    ASSERT_EQ(log.onChannel("RenameWorkspaceAction").size(), 1u);
    EXPECT_EQ(log.onChannel("RenameWorkspaceAction")[0].message, "Server not available, returning.");

    WorkspaceActionEvents events;
    // The same action object is run again. It keeps the name set before, so setting the server is
    // enough to make it work.
    rename->setServer(server);
    rename->execute();
    // One signal stems from the run without a server and two from the run with it, so listeners
    // have to cope with being told twice about one rename. The file is still written once, and one
    // properties event is raised.
    EXPECT_EQ(renamed, (std::vector<std::string>{"Workspace-0", "Workspace-0", "Workspace-0"}));
    EXPECT_EQ(writes.count, 1);
    EXPECT_TRUE(events.reaches("properties Workspace-0", 1));
    open();
    EXPECT_EQ(nodeOf(workspace)->getTitle(), "Clients");
}

TEST_F(WorkspaceActionsTest, ARenamedFolderBecomesTheActionsNode)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    const NodeIDPtr drafts = addFolder("Drafts", workspace);
    // Fetched before the rename, this is the node the action starts with. Afterwards the action
    // must hand out one with the new title and the same identity, so callers should ask getNode()
    // again.
    const NodePtr before = nodeOf(drafts);
    WorkspaceActionEvents events;
    const auto rename = action<RenameWorkspaceFolderAction>(before);
    rename->setNewName("Final");
    rename->execute();
    ASSERT_TRUE(rename->getNode());
    EXPECT_EQ(rename->getNode()->getTitle(), "Final");
    EXPECT_EQ(*rename->getNode()->getIDPtr(), *drafts);
    EXPECT_TRUE(events.reaches("properties WorkspaceFolder-0", 1));
}

TEST_F(WorkspaceActionsTest, AddingNodesSearchesAndReplacements)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    const NodePtr budget = nodeOf(document(1, "Budget.xlsx"));
    const NodePtr plan = nodeOf(document(2, "Plan.docx"));
    // Counts from here to the end of the test, across all the steps below; the totals further down
    // are sums, not the writes of single steps.
    VelmorTest::WorkspaceRootInvalidations writes;

    // The same node twice gives two entries.
    for (int i = 0; i < 2; ++i) {
        const auto add = action<AddToWorkspaceAction>(budget);
        add->setWorkspace(nodeOf(workspace));
        add->execute();
    }
    EXPECT_EQ(children(workspace), "ChannelNode-1 ChannelNode-1");

    // A search is saved each time and the saved search added, not the node;
    // the replacement is then not used.
    const auto search = boost::make_shared<const Search>(Search::UserGlobal(), L"forecast");
    for (int i = 0; i < 2; ++i) {
        const auto add = action<AddToWorkspaceAction>(plan);
        add->setWorkspace(nodeOf(workspace));
        add->setSearch(search);
        add->setSearchName("Forecasts");
        // Names an entry that does exist in the workspace, so that its survival shows the
        // replacement was ignored while a search is set.
        add->setNodeToReplace(NodeID::makeChannelNodeID(1));
        add->execute();
    }
    // Running the same search under the same name twice gives two saved searches, 0 and 1. Nothing
    // looks for an equal one first.
    EXPECT_EQ(idTexts(savedSearchIds()), "SavedSearch-0 SavedSearch-1");
    EXPECT_EQ(children(workspace), "ChannelNode-1 ChannelNode-1 SavedSearch-0 SavedSearch-1");
    EXPECT_EQ(nodeOf(NodeID::make(NodeClasses::SavedSearch, 1))->getTitle(), "Forecasts");

    // A saved-search node is added itself, and nothing is saved.
    const auto addSaved = action<AddToWorkspaceAction>(nodeOf(NodeID::make(NodeClasses::SavedSearch, 0)));
    addSaved->setWorkspace(nodeOf(workspace));
    // Set although the node is a saved search already. The list of saved searches staying at two
    // shows that the search is not saved a third time.
    addSaved->setSearch(search);
    addSaved->execute();
    EXPECT_EQ(idTexts(savedSearchIds()), "SavedSearch-0 SavedSearch-1");

    // The node takes the place of the other's entry.
    const auto replace = action<AddToWorkspaceAction>(plan);
    // No workspace is set here. The entry to be replaced is enough for the action to find the list
    // it belongs to.
    replace->setNodeToReplace(NodeID::makeChannelNodeID(1));
    replace->execute();
    // Before this step the list was 1, 1, saved 0, saved 1, saved 0. One of the two entries for
    // node 1 is gone and node 2 stands at the end, not at the freed position.
    EXPECT_EQ(children(workspace), "ChannelNode-1 SavedSearch-0 SavedSearch-1 SavedSearch-0 ChannelNode-2");
    // Two plain additions, two with a search, one of a saved search and one replacement make six
    // executes with one write each.
    EXPECT_EQ(writes.count, 6);

    // Without a workspace the plain path is a null dereference, after the
    // preamble; the batch still ends and writes.
    const auto nowhere = action<AddToWorkspaceAction>(budget);
    EXPECT_THROW(nowhere->execute(), Zyr::NullPointerException);
    EXPECT_EQ(writes.count, 7);

    // The write after the exception stored the list as it was before that call, so the failed
    // action leaves no trace on reading back.
    open();
    EXPECT_EQ(children(workspace), "ChannelNode-1 SavedSearch-0 SavedSearch-1 SavedSearch-0 ChannelNode-2");
    EXPECT_EQ(idTexts(savedSearchIds()), "SavedSearch-0 SavedSearch-1");
}

// Runs one table of actions twice, first with a server that has no store and then with no server,
// since the two checks log different messages.
TEST_F(WorkspaceActionsTest, WithoutServerOrDataStoreNothingChangesAndEachClassLogsOnItsChannel)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    const NodePtr node = nodeOf(workspace);
    VelmorTest::WorkspaceRootInvalidations writes;
    struct Case {
        boost::shared_ptr<NodeAction> action;
        // Only the start of the message, to which the server's own text is added below. The
        // wording differs: the new folder action says "from " where the others say "from Server ".
        std::string channel, noStore;
    };
    const std::vector<Case> cases{
        {action<AddToWorkspaceAction>(node), "AddToWorkspaceAction", "DataStore not available from Server "},
        {action<AddWorkspaceFolderAction>(node), "AddWorkspaceFolderAction", "DataStore not available from "},
        {action<RenameWorkspaceFolderAction>(node), "RenameWorkspaceFolderAction",
         "DataStore not available from Server "},
        {action<RemoveFromWorkspaceAction>(node), "RemoveFromWorkspaceAction", "DataStore not available from Server "},
        {action<DeleteWorkspaceAction>(node), "DeleteWorkspaceAction", "DataStore not available from Server "},
        {action<DeleteWorkspaceFolderAction>(node), "DeleteWorkspaceFolderAction",
         "DataStore not available from Server "},
        {action<RenameNotebookAction>(node), "RenameNotebookAction", "DataStore not available from Server "},
    };
    const auto held = store;
    // Cuts just the link from the server. The store itself stays open and is put back before the
    // second round.
    server->dataStore.reset();
    for (const Case& c : cases) {
        // A new capture per case, so that the count of one line applies to this action alone.
        CoreLogCapture log;
        c.action->execute();
        const auto lines = log.onChannel(c.channel);
        ASSERT_EQ(lines.size(), 1u) << c.channel;
        EXPECT_EQ(lines[0].level, "ERROR");
        // The server is formatted through its base class, so the expected text is built the same
        // way whatever type the test server has.
        EXPECT_EQ(lines[0].message, c.noStore + fmt::format("{0}", static_cast<const Server&>(*server)));
    }
    server->dataStore = held;
    for (const Case& c : cases) {
        CoreLogCapture log;
        // The actions are shared with the first loop, so the server set by the helper has to be
        // taken away explicitly.
        c.action->setServer({});
        c.action->execute();
        ASSERT_EQ(log.onChannel(c.channel).size(), 1u) << c.channel;
        EXPECT_EQ(log.onChannel(c.channel)[0].message, "Server not available, returning.");
    }
    EXPECT_EQ(children(workspace), "");
    // The early returns come before a batch is begun; once begun, it would have written the file
    // even without a change.
    EXPECT_EQ(writes.count, 0);
}

TEST_F(WorkspaceActionsTest, RemovingEntriesTakesOutTheFirstOccurrenceDepthFirst)
{
    // The workspace ends up as Drafts holding node 1, then node 1 itself, the saved search, and
    // Old holding node 2. Node 1 is there twice so that the search order shows.
    const NodeIDPtr workspace = addWorkspace("Projects");
    const NodeIDPtr drafts = addFolder("Drafts", workspace);
    const NodeIDPtr budget = document(1, "Budget.xlsx");
    addEntry(drafts, budget);
    addEntry(workspace, budget);
    const SavedSearches::SavedSearchID saved = store->getSavedSearches()->add(
        boost::make_shared<Search>(Search::Saved(), Search(Search::UserGlobal(), L"forecast"), "Forecasts"));
    addEntry(workspace, saved.clone());
    const NodeIDPtr old = addFolder("Old", workspace);
    addEntry(old, document(2, "Plan.docx"));
    WorkspaceActionEvents events;

    const auto remove = [&](const NodeIDPtr& id) {
        // The qualification with this is needed: the variable being declared has the same name and
        // is already in scope in its own initialiser.
        const auto action = this->action<RemoveFromWorkspaceAction>(nodeOf(id));
        action->setRemoveFromNode(nodeOf(workspace));
        // Compares pointers, not identities, so it also relies on two lookups of the workspace
        // giving the same node object.
        EXPECT_EQ(action->getRemoveFromNode(), nodeOf(workspace));
        action->execute();
    };
    // The folder listed before the direct entry is searched first.
    remove(budget);
    // The entry inside Drafts is gone while the direct one remains, although the workspace itself
    // was given as the place to remove from. The target is where the search starts, not the one
    // list it looks at.
    EXPECT_EQ(children(drafts), "");
    EXPECT_EQ(children(workspace), "WorkspaceFolder-0 ChannelNode-1 SavedSearch-0 WorkspaceFolder-1");

    // A saved search is announced deleted and stays saved.
    remove(saved.clone());
    EXPECT_EQ(children(workspace), "WorkspaceFolder-0 ChannelNode-1 WorkspaceFolder-1");
    EXPECT_TRUE(events.reaches("deleted SavedSearch-0", 1));
    EXPECT_EQ(idTexts(savedSearchIds()), "SavedSearch-0");

    // A folder goes with its list; the nodes its entries named are untouched.
    remove(old);
    EXPECT_EQ(children(workspace), "WorkspaceFolder-0 ChannelNode-1");
    // Removing a folder's entry also removes the folder from the workspace source, unlike a
    // document or a saved search, where just the entry goes.
    EXPECT_FALSE(workspaces()->getNode(*old));
    EXPECT_TRUE(nodeOf(NodeID::makeChannelNodeID(2)));

    const auto withoutTarget = action<RemoveFromWorkspaceAction>(nodeOf(budget));
    // The target has no default: without setRemoveFromNode() the action throws instead of
    // searching all workspaces.
    EXPECT_THROW(withoutTarget->execute(), Zyr::NullPointerException);
}

// Each move is an append followed by a removal. The cases below show what that order means for a
// move within one list and for one that fails halfway.
TEST_F(WorkspaceActionsTest, MovesAppendToTheTargetThenLeaveTheSource)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    const NodeIDPtr outer = addFolder("Outer", workspace);
    const NodeIDPtr inner = addFolder("Inner", outer);
    const NodeIDPtr budget = document(1, "Budget.xlsx");
    const NodeIDPtr plan = document(2, "Plan.docx");
    addEntry(outer, budget);
    addEntry(outer, plan);

    // A folder moved up changes both lists and its recorded parent.
    const auto up = action<MoveUpInWorkspaceAction>(nodeOf(inner));
    up->setMoveFromNode(nodeOf(outer));
    up->setMoveIntoNode(nodeOf(workspace));
    up->execute();
    // Outer is folder 0 and Inner folder 1. Inner is appended behind Outer in the workspace, and
    // Outer keeps its two documents in their order.
    EXPECT_EQ(children(workspace), "WorkspaceFolder-0 WorkspaceFolder-1");
    EXPECT_EQ(children(outer), "ChannelNode-1 ChannelNode-2");
    // The parent is recorded apart from the lists, so a move that changed only the lists would
    // leave this pointing at Outer.
    EXPECT_EQ(*workspaces()->findParent(*inner), *workspace);

    // Into the folder that holds it already: the entry ends up last.
    const auto same = action<MoveIntoWorkspaceFolderAction>(nodeOf(budget));
    same->setMoveFromNode(nodeOf(outer));
    same->setMoveIntoNode(nodeOf(outer));
    same->execute();
    // The list was 1, 2. The append makes it 1, 2, 1, and taking out the first match leaves 2, 1.
    // With the steps the other way round the result would be the same, but a failure in between
    // would lose the entry.
    EXPECT_EQ(children(outer), "ChannelNode-2 ChannelNode-1");

    // A missing source is found after the entry was added to the target.
    const auto halfway = action<MoveIntoWorkspaceFolderAction>(nodeOf(plan));
    halfway->setMoveIntoNode(nodeOf(inner));
    EXPECT_THROW(halfway->execute(), Zyr::NullPointerException);
    // The append is not rolled back: node 2 is now in Inner, while its entry in Outer was never
    // taken out.
    EXPECT_EQ(children(inner), "ChannelNode-2");

    // Without a data store the move reaches no source at all.
    const auto held = store;
    server->dataStore.reset();
    const auto noStore = action<MoveIntoWorkspaceFolderAction>(nodeOf(plan));
    noStore->setMoveFromNode(nodeOf(inner));
    noStore->setMoveIntoNode(nodeOf(outer));
    EXPECT_THROW(noStore->execute(), Zyr::NullPointerException);
    server->dataStore = held;
    // Unlike the case before, this one fails before the append, so no list has changed.
    EXPECT_EQ(children(inner), "ChannelNode-2");

    open();
    EXPECT_EQ(children(workspace), "WorkspaceFolder-0 WorkspaceFolder-1");
    // The parent recorded for the moved folder is also right after a restart, not just in the
    // running store.
    EXPECT_EQ(*workspaces()->findParent(*inner), *workspace);
}

TEST_F(WorkspaceActionsTest, DeletingWorkspacesAndFolders)
{
    const NodeIDPtr first = addWorkspace("Projects");
    const NodeIDPtr second = addWorkspace("Archive");
    const NodeIDPtr shared = addFolder("Shared", first);
    // Lists the folder a second time, in a workspace other than the one it was created in, so that
    // one folder has two entries to clean up.
    addEntry(second, shared);
    addEntry(second, document(1, "Budget.xlsx"));
    VelmorTest::WorkspaceRootInvalidations writes;
    WorkspaceActionEvents events;

    // Not a workspace: nothing changes, the file is still written.
    action<DeleteWorkspaceAction>(nodeOf(NodeID::makeChannelNodeID(1)))->execute();
    // The check of the node's class comes inside the batch, and ending the batch writes whether or
    // not anything changed.
    EXPECT_EQ(writes.count, 1);
    EXPECT_EQ(idTexts(workspaces()->listChildrenFor(WorkspaceSource::getWorkspaceRootID())),
              "Workspace-0 Workspace-1");

    // A folder two workspaces hold leaves both, deleted once per workspace.
    action<DeleteWorkspaceFolderAction>(nodeOf(shared))->execute();
    EXPECT_EQ(children(first), "");
    EXPECT_EQ(children(second), "ChannelNode-1");
    // One event per workspace that held the folder, so a listener must accept a second deletion of
    // the same identity.
    EXPECT_TRUE(events.reaches("deleted WorkspaceFolder-0", 2));
    // Not a folder: nothing.
    action<DeleteWorkspaceFolderAction>(nodeOf(second))->execute();
    EXPECT_EQ(children(second), "ChannelNode-1");

    // A workspace: its own batch writes, then the outer one again.
    const int before = writes.count;
    action<DeleteWorkspaceAction>(nodeOf(first))->execute();
    // The count is taken relative to the value just before, because the folder deletions above
    // have already written.
    EXPECT_EQ(writes.count, before + 2);
    EXPECT_TRUE(events.reaches("deleted Workspace-0", 1));
    open();
    // Workspace 1 keeps its identity after the deletion and the restart; it does not move up to 0.
    EXPECT_EQ(idTexts(workspaces()->listChildrenFor(WorkspaceSource::getWorkspaceRootID())), "Workspace-1");
}

TEST_F(WorkspaceActionsTest, SavedSearchesAreSavedRemovedAndRenamed)
{
    const NodePtr searchNode = nodeOf(document(1, "Results"));
    const auto search = boost::make_shared<const Search>(Search::UserGlobal(), L"forecast");
    // The event keys below use this identity: changes to saved searches are announced as new
    // children of the menu's root.
    const NodeIDPtr root = SearchesMenuSource::getSearchesMenuRootID();
    WorkspaceActionEvents events;

    // No search set: a null dereference, and nothing is added.
    const auto empty = action<SaveSearchAction>(searchNode);
    empty->setSearchName("Nothing");
    EXPECT_THROW(empty->execute(), Zyr::NullPointerException);
    // The null search is met before anything is stored, so neither the saved searches nor the menu
    // shows a half-made entry.
    EXPECT_EQ(idTexts(savedSearchIds()), "");
    EXPECT_EQ(menuIds(), "");

    const auto save = action<SaveSearchAction>(searchNode);
    save->setSearch(search);
    // An empty name is accepted and saved, and the rename further down accepts one too. The name
    // rules for workspaces do not apply to saved searches.
    save->setSearchName("");
    EXPECT_EQ(save->getSearchName(), "");
    save->execute();
    EXPECT_EQ(menuIds(), "SavedSearch-0");
    // The counts run through the whole test: saving brings the root's count to 1, renaming to 2
    // and removing to 3.
    EXPECT_TRUE(events.reaches("children " + root->toString(), 1));

    const NodeIDPtr savedId = NodeID::make(NodeClasses::SavedSearch, 0);
    const auto rename = action<RenameSavedSearchAction>(nodeOf(savedId));
    EXPECT_TRUE(rename->nameIsValid(""));
    rename->setNewName("Forecasts");
    rename->execute();
    EXPECT_EQ(nodeOf(savedId)->getTitle(), "Forecasts");
    EXPECT_TRUE(events.reaches("properties SavedSearch-0", 1));
    EXPECT_TRUE(events.reaches("children " + root->toString(), 2));

    // With the data store unavailable nothing is raised.
    const auto held = store;
    server->dataStore.reset();
    action<UnsaveSearchAction>(nodeOf(savedId))->execute();
    server->dataStore = held;
    // An event that has not arrived yet would look just like none at all, so the queues are
    // drained before checking for 0.
    VelmorTest::drainNamedQueues();
    EXPECT_EQ(events.count("deleted SavedSearch-0"), 0);

    const auto unsave = action<UnsaveSearchAction>(nodeOf(savedId));
    unsave->execute();
    EXPECT_TRUE(events.reaches("deleted SavedSearch-0", 1));
    EXPECT_TRUE(events.reaches("children " + root->toString(), 3));
    // Unsaving takes the search out of the menu, whereas removing it from a workspace would only
    // drop that workspace's entry.
    EXPECT_EQ(menuIds(), "");

    // Before the server is set: the two log it, the rename returns silently.
    CoreLogCapture log;
    action<SaveSearchAction>(searchNode, false)->execute();
    action<UnsaveSearchAction>(searchNode, false)->execute();
    const auto renameAlone = action<RenameSavedSearchAction>(searchNode, false);
    renameAlone->execute();
    // Three actions ran but two lines were logged. The check below confirms that the rename is the
    // silent one.
    EXPECT_EQ(log.matching("Server not available, returning.").size(), 2u);
    EXPECT_TRUE(log.onChannel("RenameSavedSearchAction").empty());
}

TEST_F(WorkspaceActionsTest, ARenamedNotebookIsToldToItsWorkspacesAndSurvivesARestart)
{
    // Resources and XML processor are installed before the local store is started and asked to
    // create a notebook.
    VelmorTest::useShippedResources();
    SimpleXMLProcessor::install(boost::make_shared<VelmorTest::RecordingSimpleXMLProcessor>());
    auto local = boost::make_shared<LocalDataStoreImpl>();
    local->init();
    app.setLocalDataStore(local);
    const NodePtr notebook
        = local->createNewNotebook("Trip", boost::make_shared<Node>(*NodeID::makeChannelNodeID(314), "Folder"));
    ASSERT_TRUE(notebook);
    // Path and content are noted before the rename, since a new title must neither move the data
    // file nor touch what it holds.
    const boost::filesystem::path dataPath = local->pathToNodeData(notebook);
    const std::string content = VelmorTest::readFile(dataPath);

    const NodeIDPtr first = addWorkspace("Travel");
    const NodeIDPtr second = addWorkspace("Personal");
    const NodeIDPtr folder = addFolder("Plans", first);
    // The notebook lies one level down in the first workspace and directly in the second, to tell
    // the list that holds it from those further up.
    addEntry(folder, notebook->getIDPtr());
    addEntry(second, notebook->getIDPtr());
    const std::string workspacesBefore = VelmorTest::readFile(workspaceFile());
    WorkspaceActionEvents events;

    const auto rename = action<RenameNotebookAction>(notebook);
    EXPECT_TRUE(rename->nameIsValid(""));
    rename->setNewName("Trip Notes");
    rename->execute();
    EXPECT_EQ(notebook->getTitle(), "Trip Notes");
    // The upload name follows the title, with ".note.html" added to "Trip Notes".
    EXPECT_EQ(notebook->getUploadFilename(), "Trip Notes.note.html");
    EXPECT_TRUE(events.reaches("children " + folder->toString(), 1));
    EXPECT_TRUE(events.reaches("children " + second->toString(), 1));
    EXPECT_TRUE(events.reaches("properties " + notebook->getID().toString(), 1));
    // Only the direct holders are told, so the workspace around the folder hears nothing. The
    // checks above have drained the queues, which makes a count of 0 meaningful.
    EXPECT_EQ(events.count("children " + first->toString()), 0);
    // The announcement changes no list, so the workspace file has to stay the same byte for byte.
    EXPECT_EQ(VelmorTest::readFile(workspaceFile()), workspacesBefore);
    EXPECT_EQ(local->pathToNodeData(notebook), dataPath);
    EXPECT_EQ(VelmorTest::readFile(dataPath), content);

    // The old store is shut down before a second one is started on the same folder, so the title
    // read below can come only from disk.
    local->shutdown();
    local = boost::make_shared<LocalDataStoreImpl>();
    local->init();
    app.setLocalDataStore(local);
    const NodePtr reread = local->getNode(notebook->getID());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->getTitle(), "Trip Notes");
    EXPECT_EQ(reread->getUploadFilename(), "Trip Notes.note.html");
    // Done by hand, because TearDown clears the application's link to the local store but does not
    // shut it down.
    local->shutdown();
}

// The cases run in order on one shared tree, each starting from what the one before left. Outer
// holds Inner and the document, and the workspace holds Outer and the same document.
TEST_F(WorkspaceActionsTest, EveryExecutePastTheChecksWritesTheWorkspaceFile)
{
    const NodeIDPtr workspace = addWorkspace("Projects");
    const NodeIDPtr spare = addWorkspace("Spare");
    const NodeIDPtr outer = addFolder("Outer", workspace);
    const NodeIDPtr inner = addFolder("Inner", outer);
    const NodeIDPtr budget = document(1, "Budget.xlsx");
    addEntry(outer, budget);
    addEntry(workspace, budget);

    // The nodes are looked up and the actions set up before the first case runs, while the folders
    // and entries they name still exist.
    const auto move = action<MoveIntoWorkspaceFolderAction>(nodeOf(budget));
    move->setMoveFromNode(nodeOf(outer));
    move->setMoveIntoNode(nodeOf(inner));
    const auto remove = action<RemoveFromWorkspaceAction>(nodeOf(budget));
    remove->setRemoveFromNode(nodeOf(workspace));
    const auto renameFolder = action<RenameWorkspaceFolderAction>(nodeOf(outer));
    renameFolder->setNewName("Outer 2");
    struct Case {
        std::string what;
        boost::shared_ptr<NodeAction> action;
        int writes;
    };
    // The move puts the document into Inner, the removal takes it out there, and then Inner is
    // deleted. Deleting a folder on a document changes nothing and still writes once; deleting a
    // workspace writes twice because of its inner batch.
    const std::vector<Case> cases{
        {"move", move, 1},
        {"remove", remove, 1},
        {"rename folder", renameFolder, 1},
        {"delete a folder", action<DeleteWorkspaceFolderAction>(nodeOf(inner)), 1},
        {"delete folder on a document", action<DeleteWorkspaceFolderAction>(nodeOf(budget)), 1},
        {"delete workspace", action<DeleteWorkspaceAction>(nodeOf(spare)), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new counter in each round, so that the expected numbers are per action and not sums.
        VelmorTest::WorkspaceRootInvalidations writes;
        c.action->execute();
        EXPECT_EQ(writes.count, c.writes);
    }
    open();
    // The removal found the moved entry inside the folders first.
    EXPECT_EQ(children(workspace), "WorkspaceFolder-0 ChannelNode-1");
    // Outer is empty for two reasons: the document was moved into Inner, and Inner was deleted
    // afterwards.
    EXPECT_EQ(children(outer), "");
    EXPECT_EQ(nodeOf(outer)->getTitle(), "Outer 2");
    EXPECT_EQ(idTexts(workspaces()->listChildrenFor(WorkspaceSource::getWorkspaceRootID())), "Workspace-0");
}
