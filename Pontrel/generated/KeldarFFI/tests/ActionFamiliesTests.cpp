// The actions across the C interface: every node action class made through
// its own family and read back as one object through the root, the node
// action and the single-node views; the mixins a capability query hands out
// acting on the action itself; clipboards, file lists and the helpers that
// the user interface calls without an action.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/ActionBase.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/tests/InMemoryClipboard.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::objectIn;
using KeldarFFITest::taken;

// A channel document and a one-element node list holding it.
struct ActionFixture {
    ActionFixture()
    {
        id = ffi::NodeID_makeChannelNodeID(42);
        node = ffi::Node_make(id, "Report.pdf", "");
        nodes = ffi::NodeList_make();
        ffi::NodeList_push_back(nodes, node);
    }
    ~ActionFixture()
    {
        ffi::NodeList_delete(nodes);
        for (SomePtr* box : {noServer, node, id}) {
            ffi::Node_delete(box);
        }
    }
    ffi::NodeIDPtr* id;
    ffi::NodePtr* node;
    ffi::NodeList* nodes;
    // A box holding no server: the server actions are made without one.
    ffi::ServerPtr* noServer = new SomePtr{};
};

struct NodeActionRow {
    const char* typeName;
    std::function<SomePtr*(ActionFixture&)> make;
};

template <SomePtr* (*Make)(ffi::NodePtr*)>
std::function<SomePtr*(ActionFixture&)> overNode()
{
    return [](ActionFixture& f) { return Make(f.node); };
}

template <SomePtr* (*Make)(ffi::ServerPtr*, ffi::NodeList*)>
std::function<SomePtr*(ActionFixture&)> overNodes()
{
    return [](ActionFixture& f) { return Make(f.noServer, f.nodes); };
}

const std::vector<NodeActionRow>& nodeActionRows()
{
    static const std::vector<NodeActionRow> rows = {
        {"AddFavouriteAction", overNode<&ffi::AddFavouriteAction_make>()},
        {"AddToLibraryAction", overNode<&ffi::AddToLibraryAction_make>()},
        {"AddToWorkspaceAction", overNode<&ffi::AddToWorkspaceAction_make>()},
        {"AddWorkspaceFolderAction", overNode<&ffi::AddWorkspaceFolderAction_make>()},
        {"BrowseNodeManageAction", overNode<&ffi::BrowseNodeManageAction_make>()},
        {"BrowseNodeSyncAction", overNode<&ffi::BrowseNodeSyncAction_make>()},
        {"CitrixAction", overNode<&ffi::CitrixAction_make>()},
        {"CreateLinkAction", overNode<&ffi::CreateLinkAction_make>()},
        {"DeleteWorkspaceAction", overNode<&ffi::DeleteWorkspaceAction_make>()},
        {"DeleteWorkspaceFolderAction", overNode<&ffi::DeleteWorkspaceFolderAction_make>()},
        {"EditInGDAppAction", overNode<&ffi::EditInGDAppAction_make>()},
        {"EmailAction", overNode<&ffi::EmailAction_make>()},
        {"MoveAction", overNode<&ffi::MoveAction_make>()},
        {"MoveUpInWorkspaceAction", overNode<&ffi::MoveUpInWorkspaceAction_make>()},
        {"Office2Action", overNode<&ffi::Office2Action_make>()},
        {"OpenExternallyAction", overNode<&ffi::OpenExternallyAction_make>()},
        {"OpenInAction", overNode<&ffi::OpenInAction_make>()},
        {"OpenMSOfficeAction", overNode<&ffi::OpenMSOfficeAction_make>()},
        {"PinAction", overNode<&ffi::PinAction_make>()},
        {"PrintAction", overNode<&ffi::PrintAction_make>()},
        {"QuickLookAction", overNode<&ffi::QuickLookAction_make>()},
        {"RemoveFavouriteAction", overNode<&ffi::RemoveFavouriteAction_make>()},
        {"RemoveFromLibraryAction", [](ActionFixture& f) { return ffi::RemoveFromLibraryAction_make(f.node, 7); }},
        {"RemoveFromWorkspaceAction", overNode<&ffi::RemoveFromWorkspaceAction_make>()},
        {"RenameNotebookAction", overNode<&ffi::RenameNotebookAction_make>()},
        {"RenameSavedSearchAction", overNode<&ffi::RenameSavedSearchAction_make>()},
        {"RenameWorkspaceAction", overNode<&ffi::RenameWorkspaceAction_make>()},
        {"RenameWorkspaceFolderAction", overNode<&ffi::RenameWorkspaceFolderAction_make>()},
        {"SaveSearchAction", overNode<&ffi::SaveSearchAction_make>()},
        {"SyncLibraryAction", overNode<&ffi::SyncLibraryAction_make>()},
        {"UnpinAction", overNode<&ffi::UnpinAction_make>()},
        {"UnsaveSearchAction", overNode<&ffi::UnsaveSearchAction_make>()},
        {"UploadAction", overNode<&ffi::UploadAction_make>()},
        {"CopyNodeChannelNodeAction", overNodes<&ffi::CopyNodeChannelNodeAction_make>()},
        {"CreateFolderChannelNodeAction", overNodes<&ffi::CreateFolderChannelNodeAction_make>()},
        {"DeleteChannelNodeAction", overNodes<&ffi::DeleteChannelNodeAction_make>()},
        {"MoveNodeChannelNodeAction", overNodes<&ffi::MoveNodeChannelNodeAction_make>()},
        {"RenameNodeChannelNodeAction", overNodes<&ffi::RenameNodeChannelNodeAction_make>()},
    };
    return rows;
}

std::vector<std::string> fileListOf(ffi::FileList* files)
{
    std::vector<std::string> out;
    for (int i = 0; i < ffi::FileList_size(files); ++i) {
        out.push_back(taken(ffi::FileList_at(files, i)).value_or("(null)"));
    }
    ffi::FileList_delete(files);
    return out;
}

} // namespace

TEST(KeldarFFIActions, EachNodeActionClassReadsBackAsOneObjectThroughTheRootTheNodeActionAndTheSingleNodeViews)
{
    ActionFixture f;
    const auto node = objectIn<Node>(f.node);
    for (const NodeActionRow& row : nodeActionRows()) {
        SCOPED_TRACE(row.typeName);
        SomePtr* action = row.make(f);
        ASSERT_NE(action, nullptr);
        ActionBase* const object = objectIn<ActionBase>(action).get();

        ffi::NodeActionPtr* asNodeAction = ffi::ActionBase_nodeAction(action);
        ffi::ActionOnSingleNodePtr* onSingleNode = ffi::ActionBase_actionOnSingleNode(action);
        ASSERT_NE(asNodeAction, nullptr);
        ASSERT_NE(onSingleNode, nullptr);
        EXPECT_EQ(objectIn<ActionBase>(asNodeAction).get(), object);
        EXPECT_EQ(objectIn<ActionBase>(onSingleNode).get(), object);

        // Each view's own members reach the same action.
        EXPECT_EQ(taken(ffi::NodeAction_typeName(asNodeAction)), row.typeName);
        ffi::NodePtr* itsNode = ffi::ActionOnSingleNode_getNode(onSingleNode);
        ASSERT_NE(itsNode, nullptr);
        EXPECT_EQ(objectIn<Node>(itsNode), node);
        EXPECT_FALSE(ffi::ActionOnSingleNode_isMultipleNodeAction(onSingleNode));
        EXPECT_TRUE(taken(ffi::ActionBase_name(onSingleNode)));
        ffi::NodeAction_setWarningMessage(action, "Check first");
        EXPECT_EQ(taken(ffi::NodeAction_getWarningMessage(onSingleNode)), "Check first");

        // A node action is no user action.
        EXPECT_EQ(ffi::ActionBase_userAction(action), nullptr);
        for (SomePtr* box : {itsNode, onSingleNode, asNodeAction, action}) {
            ffi::ActionBase_delete(box);
        }
    }
}

TEST(KeldarFFIActions, TheMixinsACapabilityQueryHandsOutActOnTheActionItself)
{
    ActionFixture f;
    ffi::CopyNodeChannelNodeActionPtr* copy = ffi::CopyNodeChannelNodeAction_make(f.noServer, f.nodes);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(KeldarFFITest::OwnedBox(ffi::NodeAction_serverAction(copy)), nullptr);

    ffi::ActionRequiringNamePtr* naming = ffi::ActionBase_actionRequiringName(copy);
    ffi::ActionRequiringDestinationPtr* destination = ffi::ActionBase_actionRequiringDestination(copy);
    ASSERT_NE(naming, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(ffi::ActionBase_actionRequiringConfirmation(copy), nullptr);
    ffi::ActionRequiringName_setNewName(naming, "Report (copy).pdf");
    EXPECT_EQ(objectIn<ActionBase>(copy)->actionRequiringName()->getNewName(), "Report (copy).pdf");
    ffi::NodePtr* folder = ffi::Node_make(f.id, "Archive", "");
    ffi::ActionRequiringDestination_setDestination(destination, folder);
    ffi::NodePtr* chosen = ffi::ActionRequiringDestination_getDestination(copy);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(objectIn<Node>(chosen), objectIn<Node>(folder));

    // The delete user action confirms: the confirmation given through its
    // mixin is the one the user action asks about.
    ffi::DeleteUserActionPtr* deletion = ffi::DeleteUserAction_make(f.nodes, "Top");
    ASSERT_NE(deletion, nullptr);
    ffi::ActionRequiringConfirmationPtr* confirmation = ffi::ActionBase_actionRequiringConfirmation(deletion);
    ffi::UserActionPtr* asUserAction = ffi::ActionBase_userAction(deletion);
    ASSERT_NE(confirmation, nullptr);
    ASSERT_NE(asUserAction, nullptr);
    EXPECT_NE(KeldarFFITest::OwnedBox(ffi::ActionBase_actionRequiringMultiFileConfirmation(deletion)), nullptr);
    EXPECT_EQ(ffi::ActionBase_actionRequiringName(deletion), nullptr);
    EXPECT_EQ(ffi::ActionBase_nodeAction(deletion), nullptr);
    EXPECT_TRUE(ffi::UserAction_isConfirmationRequired(asUserAction));
    EXPECT_FALSE(ffi::ActionRequiringConfirmation_isConfirmed(confirmation));
    ffi::ActionRequiringConfirmation_setConfirmed(confirmation);
    EXPECT_FALSE(ffi::UserAction_isConfirmationRequired(asUserAction));

    // The stored dialog title and the confirmation's own (const) title are
    // two members, told apart by the digit.
    ffi::ActionRequiringDialog_setDialogTitle(confirmation, "Stored");
    EXPECT_EQ(taken(ffi::ActionRequiringDialog_getDialogTitle(confirmation)), "Stored");
    const auto confirming = objectIn<ActionBase>(deletion)->actionRequiringConfirmation();
    const auto ownTitle = static_cast<const ActionRequiringConfirmation&>(*confirming).getDialogTitle();
    EXPECT_NE(ownTitle, "Stored");
    EXPECT_EQ(taken(ffi::ActionRequiringConfirmation_getDialogTitle2(confirmation)), ownTitle);

    for (SomePtr* box : {asUserAction, confirmation, deletion, chosen, folder, destination, naming, copy}) {
        ffi::ActionBase_delete(box);
    }
}

TEST(KeldarFFIActions, ClipboardsAndFileListsCrossAsNodeListsAndPathStrings)
{
    ActionFixture f;
    const auto clipboard = boost::make_shared<VelmorTest::InMemoryClipboard>();
    const std::vector<std::string> files = {"/home/u/Kündigung.pdf", "/home/u/two words.txt"};
    clipboard->place({}, {files.begin(), files.end()}, ClipboardActionStyle::Copy);
    ffi::ClipboardHelperPtr* clip = KeldarFFITest::boxOf<ClipboardHelper>(clipboard);

    EXPECT_EQ(fileListOf(ffi::ClipboardHelper_getFiles(clip)), files);
    EXPECT_FALSE(ffi::ClipboardHelper_hasNodes(clip));

    // A paste over the clipboard takes its files, a drop sets its style.
    ffi::PasteUserActionPtr* paste = ffi::PasteUserAction_make(f.node, "Top", clip);
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(fileListOf(ffi::ActionOnMultipleFiles_getFiles(paste)), files);
    ffi::DropUserActionPtr* drop = ffi::DropUserAction_make(f.node, "Top", clip);
    ASSERT_NE(drop, nullptr);
    ffi::ActionWithSettableClipboardActionStyle_setClipboardActionStyle(drop, 2);
    EXPECT_EQ(ffi::ClipboardHelper_getClipboardActionStyle(clip), 2);

    ffi::ClipboardHelper_set(clip, f.nodes, true, false, 0);
    EXPECT_TRUE(ffi::ClipboardHelper_hasNodes(clip));
    EXPECT_TRUE(clipboard->serverMoveCopyViable());
    EXPECT_FALSE(clipboard->externalDestinationAllowed());
    ffi::NodeList* onClipboard = ffi::ClipboardHelper_getNodes(clip);
    ASSERT_EQ(ffi::NodeList_size(onClipboard), 1);
    ffi::NodePtr* first = ffi::NodeList_at(onClipboard, 0);
    EXPECT_EQ(objectIn<Node>(first), objectIn<Node>(f.node));
    EXPECT_EQ(ffi::ClipboardHelper_getClipboardActionStyle(clip), 0);

    ffi::NodeList_delete(onClipboard);
    for (SomePtr* box : {first, drop, paste, clip}) {
        ffi::ActionBase_delete(box);
    }
}

TEST(KeldarFFIActions, TheStaticHelpersAndTheUnboundRenameInterfaceAnswerAsTheCore)
{
    EXPECT_EQ(taken(ffi::UserAction_describeFilesAndFolders(2, 1, true)), "2 documents & 1 folder");
    EXPECT_EQ(taken(ffi::UserAction_describeFilesAndFolders(0, 3, false)), "folders");
    EXPECT_EQ(taken(ffi::UserAction_describeCount(0, "page", "pages", true)), "");
    EXPECT_EQ(taken(ffi::ActionRequiringConfirmation_trimFilenameFromPath("Top/Reports/a.pdf")), "Top/Reports");
    EXPECT_EQ(taken(ffi::ActionRequiringConfirmation_trimFilenameFromPath("/a.pdf")), "");

    ActionFixture f;
    ffi::AddToLibraryActionPtr* add = ffi::AddToLibraryAction_make(f.node);
    EXPECT_TRUE(ffi::AddToLibraryAction_addingToNewLibrary(add));
    ffi::AddToLibraryAction_setTargetLibrary(add, 1LL << 40);
    EXPECT_EQ(ffi::AddToLibraryAction_getTargetLibrary(add), 1LL << 40);
    EXPECT_FALSE(ffi::AddToLibraryAction_addingToNewLibrary(add));

    // The rename interface the bridge leaves unbound reaches the same
    // members as each class's own exports; without a server a workspace
    // name is refused, with the log line of the name rule.
    ffi::RenameNotebookActionPtr* notebook = ffi::RenameNotebookAction_make(f.node);
    ffi::RenameWorkspaceActionPtr* workspace = ffi::RenameWorkspaceAction_make(f.node);
    EXPECT_TRUE(ffi::RenameNotebookAction_nameIsValid(notebook, "Minutes"));
    EXPECT_TRUE(ffi::Renameable_nameIsValid(notebook, "Minutes"));
    VelmorTest::CoreLogCapture capture;
    EXPECT_FALSE(ffi::RenameWorkspaceAction_nameIsValid(workspace, "Projects"));
    EXPECT_FALSE(ffi::Renameable_nameIsValid(workspace, "Projects"));
    EXPECT_EQ(capture.matching("Server not available!").size(), 2u);
    EXPECT_TRUE(capture.matching("Unexpected Exception").empty());

    for (SomePtr* box : {workspace, notebook, add}) {
        ffi::ActionBase_delete(box);
    }
}
