// The node action manager over a real data store (its workspace source and
// sync libraries the production ones), a session whose policy and online
// state a test sets, and user-action probes whose readiness a test sets.

#include "Keldar/Data/NodeActionManagerImpl.h"

#include "Keldar/Data/CreateFolderUserAction.h"
#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/PreviewUserAction.h"
#include "Keldar/Data/DeleteUserAction.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/RemoveFromWorkspaceAction.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/NodeSource/WorkspaceSourceImpl.h"
#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/Data/tests/WorkspaceActionsStore.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;

namespace {

// A user action whose readiness the test decides.
template <class Base>
class ProbeDouble : public Base {
public:
    template <class... Args>
    explicit ProbeDouble(bool ready, Args&&... args) : Base(std::forward<Args>(args)...), ready_(ready)
    {
    }
    bool isReadyToOffer() override { return ready_; }

private:
    const bool ready_;
};

// The production manager whose probes answer as the test says ("delete",
// "folder", "copy", "cut", "rename").
class ProbingManager : public NodeActionManagerImpl {
public:
    using NodeActionManagerImpl::NodeActionManagerImpl;

    boost::shared_ptr<CutCopyUserAction> createCutCopyAction(const NodeList& nodes, ClipboardActionStyle style,
                                                             const ClipboardHelperPtr& clipboard) const override
    {
        const bool isReady = ready.count(style == ClipboardActionStyle::Cut ? "cut" : "copy") > 0;
        return boost::make_shared<ProbeDouble<CutCopyUserAction>>(isReady, nodes, style, clipboard);
    }

    boost::shared_ptr<DeleteUserAction> createDeleteAction(const NodeList& nodes,
                                                           const std::string& path) const override
    {
        return boost::make_shared<ProbeDouble<DeleteUserAction>>(ready.count("delete") > 0, nodes, path);
    }
    boost::shared_ptr<CreateFolderUserAction> createCreateFolderAction(const NodePtr& node,
                                                                       const std::string& path) const override
    {
        return boost::make_shared<ProbeDouble<CreateFolderUserAction>>(ready.count("folder") > 0, node, path);
    }
    boost::shared_ptr<RenameUserAction> createRenameAction(const NodePtr& node, const std::string& path) const override
    {
        return boost::make_shared<ProbeDouble<RenameUserAction>>(ready.count("rename") > 0, node, path);
    }

    std::set<std::string> ready;
};

std::vector<std::string> actionTypes(const NodeActionList& actions)
{
    std::vector<std::string> types;
    for (const auto& action : actions) {
        types.push_back(action->typeName());
    }
    return types;
}

using Types = std::vector<std::string>;

// Throws from the one query the manager's workspace rows make.
class ThrowingWorkspaceSource : public WorkspaceSourceImpl {
public:
    using WorkspaceSourceImpl::WorkspaceSourceImpl;
    NodeIDListPtr workspacesContainingNode(const NodeIDPtr&) const override
    {
        throw std::runtime_error("workspace file unreadable");
    }
};

class NodeActionManagerTest : public VelmorTest::WorkspaceActionsTest {
protected:
    void SetUp() override
    {
        WorkspaceActionsTest::SetUp();
        policy->setAllowLinks(true);
        policy->setAllowOpenIn(true);
        server->securityPolicy = policy;
        server->online = false;
        server->anyUploadsAllowed = true;
        manager = boost::make_shared<ProbingManager>(store);
    }

    // A node of the session (not local), file or folder.
    NodePtr channelNode(NodeID::value_t value, bool file, const std::string& title = "Q3 Forecast.pptx")
    {
        return boost::make_shared<Node>(
            *NodeID::makeChannelNodeID(value),
            JsonWrapper(fmt::format(R"({{"name": "{0}", "nodeType": "{1}", "nsthread": 1}})", title,
                                    file ? "FILE" : "FOLDER")),
            server);
    }
    static NodePtr localNode(const NodeIDPtr& id, const std::string& title, bool file = true)
    {
        const auto node = boost::make_shared<Node>(*id, title);
        node->setNodeType(file ? Node::NODE_TYPE_FILE : Node::NODE_TYPE_FOLDER);
        return node;
    }

    VelmorTest::FakeDeviceInfo device;
    boost::shared_ptr<SecurityPolicy> policy = boost::make_shared<SecurityPolicy>();
    boost::shared_ptr<ProbingManager> manager;
};

} // namespace

TEST_F(NodeActionManagerTest, TheDataStoreMakesTheProductionManager)
{
    EXPECT_TRUE(boost::dynamic_pointer_cast<NodeActionManagerImpl>(store->getNodeActionManager()));
}

TEST_F(NodeActionManagerTest, DecisionTableRows)
{
    const NodePtr notebook = localNode(NodeID::make(NodeClasses::NotebookFile, 41), "Trip");
    const NodePtr workspace = nodeOf(addWorkspace("Projects"));
    const NodePtr folder = channelNode(7000, false, "Minutes");
    const NodePtr member = localNode(NodeID::make(NodeClasses::CompoundFileMember, 5), "page.html");
    const NodePtr converted = localNode(NodeID::make(NodeClasses::LocalFile, 8), "Plan.docx");
    converted->setSourceIDPtr(NodeID::makeChannelNodeID(99));
    const NodePtr searchNode = localNode(NodeID::make(NodeClasses::Search, 3), "Results", false);
    searchNode->setSearch(boost::make_shared<const Search>(Search::UserGlobal(), L"forecast"));

    struct Case {
        std::string what;
        NodePtr node;
        bool online;
        LogicalUserInterfaceElement element;
        std::set<std::string> ready;
        Types expected;
    };
    const std::vector<Case> cases{
        {"local notebook in no workspace, offline", notebook, false, LogicalUserInterfaceElement::ItemActionList, {},
         {"AddToWorkspaceAction", "UploadAction", "RenameNotebookAction", "QuickLookAction"}},
        {"workspace, online, no probe ready", workspace, true, LogicalUserInterfaceElement::ItemActionList, {},
         {"RenameWorkspaceAction", "AddWorkspaceFolderAction", "DeleteWorkspaceAction"}},
        {"channel folder, online, delete and rename ready", folder, true, LogicalUserInterfaceElement::ItemDetails,
         {"delete", "rename"},
         {"AddFavouriteAction", "AddToWorkspaceAction", "DeleteChannelNodeAction", "RenameNodeChannelNodeAction"}},
        {"channel folder, offline: no server action", folder, false, LogicalUserInterfaceElement::ItemActionList,
         {"delete", "folder", "rename"}, {"AddFavouriteAction", "AddToWorkspaceAction"}},
        {"channel folder, every probe ready", folder, true, LogicalUserInterfaceElement::ItemPreview,
         {"rename", "cut", "copy", "folder", "delete"},
         {"AddFavouriteAction", "AddToWorkspaceAction", "DeleteChannelNodeAction", "CreateFolderChannelNodeAction",
          "CopyNodeChannelNodeAction", "MoveNodeChannelNodeAction", "RenameNodeChannelNodeAction"}},
        {"channel folder, only the cut probe ready", folder, true, LogicalUserInterfaceElement::ItemDetails, {"cut"},
         {"AddFavouriteAction", "AddToWorkspaceAction", "MoveNodeChannelNodeAction"}},
        {"compound-file member: no link, workspace, upload or notebook rename", member, false,
         LogicalUserInterfaceElement::ItemActionList, {}, {"QuickLookAction"}},
        {"local file of a channel document counts as not local", converted, false,
         LogicalUserInterfaceElement::ItemDetails, {}, {"CreateLinkAction", "AddToWorkspaceAction"}},
        {"saveable search", searchNode, false, LogicalUserInterfaceElement::ItemDetails, {},
         {"SaveSearchAction", "AddToWorkspaceAction"}},
        {"favourites root", localNode(NodeID::make(NodeClasses::FavouritesRoot, 0), "Favorites", false), true,
         LogicalUserInterfaceElement::ItemActionList, {"delete"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->online = c.online;
        manager->ready = c.ready;
        EXPECT_EQ(actionTypes(manager->getActionsForNode(c.node, c.element)), c.expected);
    }
}

TEST_F(NodeActionManagerTest, SavedSearchesAndWorkspaceMembers)
{
    const SavedSearches::SavedSearchID saved = store->getSavedSearches()->add(
        boost::make_shared<Search>(Search::Saved(), Search(Search::UserGlobal(), L"forecast"), "Forecasts"));
    const NodePtr savedNode = nodeOf(saved.clone());
    ASSERT_TRUE(savedNode);
    EXPECT_EQ(actionTypes(manager->getActionsForNode(savedNode, LogicalUserInterfaceElement::ItemDetails)),
              (Types{"UnsaveSearchAction", "RenameSavedSearchAction"}));

    const NodeIDPtr first = addWorkspace("Projects");
    const NodeIDPtr second = addWorkspace("Archive");
    addEntry(second, saved.clone());
    addEntry(first, saved.clone());
    const NodeActionList actions = manager->getActionsForNode(savedNode, LogicalUserInterfaceElement::ItemDetails);
    ASSERT_EQ(actionTypes(actions),
              (Types{"RemoveFromWorkspaceAction", "RemoveFromWorkspaceAction", "RenameSavedSearchAction"}));
    // One per workspace, in the source's order, each given the session.
    std::vector<std::string> targets;
    for (int i = 0; i < 2; ++i) {
        const auto remove = boost::dynamic_pointer_cast<RemoveFromWorkspaceAction>(actions[i]);
        targets.push_back(remove->getRemoveFromNode()->getID().toString());
        EXPECT_EQ(remove->getServer(), server);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"Workspace-0", "Workspace-1"}));
}

TEST_F(NodeActionManagerTest, AFailingWorkspaceQueryIsLoggedAndTheRestStillComes)
{
    DataStoreImpl::Makers makers = DataStoreImpl::getMakers();
    makers.workspaceSource = [](const DataStorePtr& dataStore) {
        return boost::make_shared<ThrowingWorkspaceSource>(dataStore);
    };
    DataStoreImpl::setMakers(makers);
    open();
    manager = boost::make_shared<ProbingManager>(store);
    manager->ready = {"delete"};
    server->online = true;

    CoreLogCapture log;
    const NodePtr document = channelNode(7102, true);
    EXPECT_EQ(actionTypes(manager->getActionsForNode(document, LogicalUserInterfaceElement::ItemActionList)),
              (Types{"CreateLinkAction", "AddToWorkspaceAction", "AddFavouriteAction", "PinAction", "QuickLookAction",
                     "DeleteChannelNodeAction"}));
    const auto lines = log.matching("Unexpected error getting workspace actions");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "NodeAction");
    EXPECT_NE(lines[0].message.find("workspace file unreadable"), std::string::npos);
}

TEST_F(NodeActionManagerTest, SelectionsMenusAndMissingServers)
{
    const NodePtr file = channelNode(7102, true);
    const NodePtr folder = channelNode(7000, false);
    struct Case {
        std::string what;
        NodeList nodes;
        LogicalUserInterfaceElement element;
        Types expected;
    };
    const std::vector<Case> cases{
        {"no node, element 3", {}, LogicalUserInterfaceElement::ItemContextMenu, {}},
        {"two nodes, element 0", {file, folder}, LogicalUserInterfaceElement::ItemActionList, {}},
        {"two nodes, element 4", {file, folder}, LogicalUserInterfaceElement::ItemMenu, {}},
        {"a folder, element 4", {folder}, LogicalUserInterfaceElement::ItemMenu, {}},
        {"a file, element 4", {file}, LogicalUserInterfaceElement::ItemMenu, {"QuickLookAction"}},
        {"a file, an unnamed element behaves like 1", {file}, static_cast<LogicalUserInterfaceElement>(17),
         {"CreateLinkAction", "AddToWorkspaceAction", "AddFavouriteAction", "PinAction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(actionTypes(manager->getActionsForNodes(c.nodes, c.element)), c.expected);
    }
    EXPECT_TRUE(manager->getActionsForNode(NodePtr(), LogicalUserInterfaceElement::ItemMenu).empty());

    // Without the application's server the menu path logs and offers nothing.
    app.setServer({});
    {
        CoreLogCapture log;
        EXPECT_TRUE(manager->getActionsForNode(file, LogicalUserInterfaceElement::ItemMenu).empty());
        ASSERT_EQ(log.onChannel("NodeAction").size(), 1u);
        EXPECT_EQ(log.onChannel("NodeAction")[0].level, "ERROR");
    }
    // Without the store's server the table logs and offers nothing.
    const auto orphan = boost::make_shared<ProbingManager>(DataStorePtr());
    CoreLogCapture log;
    EXPECT_TRUE(orphan->getActionsForNode(file, LogicalUserInterfaceElement::ItemActionList).empty());
    ASSERT_EQ(log.matching("Server not available!").size(), 1u);
    EXPECT_EQ(log.matching("Server not available!")[0].message,
              fmt::format("getActionsFor {0}: Server not available!", *file));
}

TEST_F(NodeActionManagerTest, FactoriesRefuseMissingNodesAndMakeTheirClassFromTheArguments)
{
    const auto production = boost::dynamic_pointer_cast<NodeActionManagerImpl>(store->getNodeActionManager());
    ASSERT_TRUE(production);
    const NodePtr file = channelNode(7102, true);
    const NodePtr none;
    EXPECT_FALSE(production->createCreateFolderAction(none, "/a"));
    EXPECT_FALSE(production->createRenameAction(none, "/a"));
    EXPECT_FALSE(production->createDropAction(none, "/a", {}));
    EXPECT_FALSE(production->createOpenExternallyAction(none));
    EXPECT_FALSE(production->createPasteAction(none, "/a", {}));
    EXPECT_FALSE(production->createPreviewAction(none));
    EXPECT_FALSE(production->createAddToLibraryAction(none, 4, "/a"));
    EXPECT_FALSE(production->createRemoveFromLibraryAction(none, 4, "/a"));
    EXPECT_FALSE(production->createLinkUserAction(none));
    EXPECT_FALSE(production->createDeleteAction({file, none}, "/a"));
    EXPECT_FALSE(production->createCutCopyAction({none, file}, ClipboardActionStyle::Copy, {}));
    EXPECT_TRUE(production->containsNull({file, none}));
    EXPECT_FALSE(production->containsNull({}));

    // An empty list is not refused.
    EXPECT_TRUE(production->createDeleteAction({}, "/a"));
    const auto folder = production->createCreateFolderAction(file, "/Channel/Reports");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getNode(), file);
    const auto rename = production->createRenameAction(file, "/Channel/Reports");
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->getNode(), file);
    const auto cut = production->createCutCopyAction({file}, ClipboardActionStyle::Cut, {});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->getNodes(), NodeList{file});
    EXPECT_TRUE(production->createPreviewAction(file));
    EXPECT_TRUE(production->createLinkUserAction(file));
}

TEST_F(NodeActionManagerTest, TheProductionProbesDecideWhichServerActionsComeWithTheCommands)
{
    // The application's session is no online one of version 4.0.0, so only
    // the copy command is ready: the node may be copied out of the program.
    const auto production = store->getNodeActionManager();
    server->online = true;
    const Types types
        = actionTypes(production->getActionsForNode(channelNode(7102, true), LogicalUserInterfaceElement::ItemActionList));
    EXPECT_EQ(types, (Types{"CreateLinkAction", "AddToWorkspaceAction", "AddFavouriteAction", "PinAction",
                            "QuickLookAction", "CopyNodeChannelNodeAction"}));
    policy->setAllowOpenIn(false);
    EXPECT_EQ(actionTypes(production->getActionsForNode(channelNode(7102, true),
                                                        LogicalUserInterfaceElement::ItemActionList)),
              (Types{"CreateLinkAction", "AddToWorkspaceAction", "AddFavouriteAction", "PinAction", "QuickLookAction"}));
}
