// The action root's capability queries, the multi-node action, and the
// texts of the confirmation, information and name mixins.

#include "Keldar/Data/ActionBase.h"

#include "Keldar/Data/ActionOnMultipleFiles.h"
#include "Keldar/Data/MultipleNodeAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Data/tests/InMemoryClipboard.h"
#include "Keldar/Data/tests/InertNodeActionManager.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Util/ActionRequiringDestination.h"
#include "Keldar/Util/ActionRequiringMultiFileConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Util/ActionWithInfo.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// The type set here, not the id, tells a document from a folder: both helpers below make channel
// node ids. The path ends in the node's own name, and tests that never ask for affected folders
// leave it empty.
NodePtr frameworkNode(NodeID::value_t value, const std::string& title, const std::string& type,
                       const std::string& channelPath = "")
{
    const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(value), title);
    node->setNodeType(type);
    node->setChannelPath(channelPath);
    return node;
}

NodePtr fileNode(NodeID::value_t value, const std::string& title, const std::string& channelPath = "")
{
    return frameworkNode(value, title, Node::NODE_TYPE_FILE, channelPath);
}

NodePtr folderNode(NodeID::value_t value, const std::string& title)
{
    return frameworkNode(value, title, Node::NODE_TYPE_FOLDER);
}

// Shaped like the paste user action: a destination, a multi-file
// confirmation and an information panel over several nodes.
class PasteShapedAction : public UserAction,
                          public ActionOnMultipleNodes,
                          public ActionOnMultipleFiles,
                          public ActionRequiringDestination,
                          public ActionRequiringMultiFileConfirmation,
                          public ActionWithInfo {
public:
    // The same nodes go to three bases, while both lists of local files stay empty, so the
    // action's items are all nodes.
    explicit PasteShapedAction(NodeList nodes)
        : UserAction("Paste"), ActionOnMultipleNodes(nodes), ActionOnMultipleFiles({}),
          ActionRequiringMultiFileConfirmation("Copy", "into", "Team B", nodes, {}, ""), ActionWithInfo(nodes)
    {
    }
    void execute() override {}
    void executeImpl() override {}
    bool isReadyToOffer() override { return true; }
    std::string getPromptTextForDestination() const override { return "Paste into"; }
};

// Adds just enough to MultipleNodeAction to make objects of it. The name is what formatting an
// action prints, and OneActionManager hands out this type as well.
class ListAction : public MultipleNodeAction {
public:
    using MultipleNodeAction::MultipleNodeAction;
    void execute() override {}
    std::string name() const override { return "List"; }
    std::string icon() const override { return ""; }
};

// Holds no nodes, so it can stand for an action with a name prompt and nothing else. The suffix
// test uses it to reach suffixNewName, and the event test as the object an event is about.
class NamedAction : public UserAction, public ActionRequiringName {
public:
    NamedAction() : UserAction("Rename"), ActionRequiringName("Rename", "") {}
    void execute() override {}
    void executeImpl() override {}
    bool isReadyToOffer() override { return true; }
    std::string getPromptTextForNewName() const override { return ""; }
    std::string getDefaultNewName() const override { return ""; }
    bool isNewNameValid() const override { return true; }
};

} // namespace

TEST(ActionCapabilities, APasteShapedActionAnswersItsMixinsButNotSingleNode)
{
    const auto action = boost::make_shared<PasteShapedAction>(NodeList{fileNode(1, "a.txt")});
    const boost::shared_ptr<ActionBase> base = action;
    EXPECT_TRUE(base->actionRequiringDestination());
    EXPECT_TRUE(base->actionRequiringMultiFileConfirmation());
    // A multi-file confirmation also answers the two more general queries, for a confirmation and
    // for a dialog. NamedAction below shows that the reverse does not hold: it has a dialog but no
    // confirmation.
    EXPECT_TRUE(base->actionRequiringConfirmation());
    EXPECT_TRUE(base->actionRequiringDialog());
    EXPECT_TRUE(base->actionWithInfo());
    EXPECT_EQ(base->userAction(), action);
    // The list holds exactly one node, yet this query stays empty: for this kind of action the
    // answer comes from its type, not from how many nodes it has.
    EXPECT_FALSE(base->actionOnSingleNode());
    EXPECT_FALSE(base->nodeAction());
    EXPECT_FALSE(base->actionRequiringName());
    // The query shares the action's ownership.
    const boost::shared_ptr<ActionRequiringDestination> asDestination = base->actionRequiringDestination();
    // Equal counts show one shared control block: action, base and asDestination all add to the
    // same number. A pointer with ownership of its own would count separately and could delete the
    // action a second time.
    EXPECT_EQ(asDestination.use_count(), action.use_count());

    const auto named = boost::make_shared<NamedAction>();
    EXPECT_TRUE(named->actionRequiringName());
    EXPECT_TRUE(named->actionRequiringDialog());
    EXPECT_FALSE(named->actionRequiringConfirmation());

    // No shared pointer owns an object on the stack, so there is no ownership to share and the
    // query throws. Actions must be held by a shared pointer before their capabilities are asked
    // for.
    PasteShapedAction onStack(NodeList{});
    EXPECT_THROW(onStack.actionRequiringDestination(), boost::bad_weak_ptr);
}

TEST(ActionCapabilities, AMultipleNodeActionHasASingleNodeOnlyWhenItHoldsOne)
{
    const NodePtr only = fileNode(2, "b.txt");
    const auto one = boost::make_shared<ListAction>(NodeList{only});
    EXPECT_EQ(one->getOnlyNode(), only);
    EXPECT_EQ(one->getNode(), only);
    EXPECT_EQ(one->actionOnSingleNode()->getNode(), only);
    // With one node the action does not report itself as multiple, although its class is
    // MultipleNodeAction. The answer follows the number of nodes held.
    EXPECT_FALSE(one->actionOnSingleNode()->isMultipleNodeAction());

    const auto two = boost::make_shared<ListAction>(NodeList{only, fileNode(3, "c.txt")});
    EXPECT_FALSE(two->getOnlyNode());
    // With two nodes the query still gives an object, and only its getNode() is null. Callers must
    // therefore test the node, not just the result of actionOnSingleNode().
    EXPECT_FALSE(two->actionOnSingleNode()->getNode());
    EXPECT_EQ(two->getNodes().size(), 2u);
    EXPECT_EQ(two->get_class_name(), "ActionBase");
    // typeName() gives the full name of the object's real class, while get_class_name() stays with
    // the base's. Renaming ListAction or moving it out of the unnamed namespace changes the
    // expected text.
    EXPECT_EQ(two->typeName(), "(anonymous namespace)::ListAction");
    EXPECT_EQ(fmt::format("{0}", static_cast<const ActionBase&>(*two)), "List");
}

TEST(ActionTexts, MultiFileConfirmationsAreWordedFromTheirCounts)
{
    struct Case {
        NodeList nodes;
        std::string verb, preposition, location, extra;
        std::string title, text;
    };
    // One item is named in quotes and its kind goes into the title. Several are counted by kind:
    // three files and two folders give "3 documents & 2 folders", and the title leaves out the
    // numbers. With no items the description is empty, which leaves two spaces between "Delete"
    // and "from". The extra sentence follows the question mark, and an empty one adds no trailing
    // space.
    const std::vector<Case> cases{
        {{folderNode(10, "Q3")}, "Move", "to", "Archive", "Links stay valid.", "Move Folder",
         "Move 'Q3' to 'Archive'? Links stay valid."},
        {{fileNode(11, "a"), fileNode(12, "b"), fileNode(13, "c"), folderNode(14, "d"), folderNode(15, "e")},
         "Copy", "into", "Team B", "", "Copy Documents & Folders", "Copy 3 documents & 2 folders into 'Team B'?"},
        {{fileNode(16, "a.txt")}, "Delete", "from", "Team", "", "Delete Document", "Delete 'a.txt' from 'Team'?"},
        {{}, "Delete", "from", "Team", "", "Delete", "Delete  from 'Team'?"},
    };
    for (const Case& c : cases) {
        // The list of local files is empty, so the counts come from the node types alone. The
        // object is const, so getDialogTitle() gives the worded title and not the bare verb.
        const ActionRequiringMultiFileConfirmation confirmation(c.verb, c.preposition, c.location, c.nodes, {},
                                                                c.extra);
        EXPECT_EQ(confirmation.getDialogTitle(), c.title) << c.text;
        EXPECT_EQ(confirmation.getDescriptionText(), c.text);
        EXPECT_FALSE(confirmation.getMayCauseOverwrite());
        EXPECT_FALSE(confirmation.isConfirmed());
    }

    // The flag only decides whether numbers are printed. The counts still choose singular or
    // plural, so 1 without numbers gives "document" and 3 gives "folders". A kind with a count of
    // zero is left out together with the "&".
    EXPECT_EQ(UserAction::describeFilesAndFolders(4, 3, true), "4 documents & 3 folders");
    EXPECT_EQ(UserAction::describeFilesAndFolders(1, 0, false), "document");
    EXPECT_EQ(UserAction::describeFilesAndFolders(0, 3, false), "folders");
    EXPECT_EQ(UserAction::describeFilesAndFolders(0, 0, true), "");
    EXPECT_EQ(UserAction::describeCount(1, "document", "documents", true), "1 document");
}

TEST(ActionTexts, LocalFilesAreCountedByWhatTheFileSystemSays)
{
    VelmorTest::TempDir folder;
    fs::create_directories(folder / "Sub");
    VelmorTest::writeFile(folder / "one.txt", "1");
    // Three paths but only two counted items: the missing one is neither a file nor a folder on
    // disk, so it adds to neither count and does not appear in the text.
    const std::vector<fs::path> files{folder / "one.txt", folder / "Sub", folder / "missing.txt"};
    ActionRequiringMultiFileConfirmation confirmation("Upload", "to", "Inbox", {}, files, "");
    EXPECT_EQ(confirmation.getFilesCount(), 1);
    EXPECT_EQ(confirmation.getFoldersCount(), 1);
    EXPECT_EQ(confirmation.getFirstFileOrFolderName(), "one.txt");
    EXPECT_EQ(confirmation.getDescriptionText(), "Upload 1 document & 1 folder to 'Inbox'?");
    // The stored title is the verb; the constant one is worded.
    EXPECT_EQ(static_cast<ActionRequiringDialog&>(confirmation).getDialogTitle(), "Upload");
    confirmation.setConfirmed();
    EXPECT_TRUE(confirmation.isConfirmed());

    // The const object answers with the fixed title, not with the "Title" it was given. The
    // library path is kept as passed.
    const ActionRequiringConfirmation plain("Title", "Library");
    EXPECT_EQ(plain.getDialogTitle(), "Confirm Action");
    EXPECT_EQ(plain.getDescriptionText(), "Do you want to proceed?");
    EXPECT_EQ(plain.getLibraryPath(), "Library");
}

TEST(ActionTexts, InfoListsEachAffectedFolderOnceKeepingTheFirstSeen)
{
    struct Case {
        std::vector<std::string> paths;
        std::string text;
    };
    // Each path first loses its last part. A folder is then dropped if its text contains, or is
    // contained in, one already listed. In the first case "Sales/EMEA" is listed, so
    // "Sales/EMEA/Q1" is dropped. In the fourth "/A/B" came first, so the wider "/A" is dropped:
    // the order of the nodes decides which of the two is shown.
    const std::vector<Case> cases{
        {{"Sales/EMEA/a.doc", "Sales/EMEA/Q1/b.doc"}, "Sales/EMEA\n"},
        {{"HR/x", "Finance/y", "HR/Policies/z"}, "HR\nFinance\n"},
        // Compared as text: "A" lies inside "AB".
        {{"AB/x", "A/y"}, "AB\n"},
        {{"/A/B/x", "/A/y"}, "/A/B\n"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        NodeList nodes;
        for (const std::string& path : c.paths) {
            // The list grows with each node, so the ids run 20, 21, 22 and stay distinct within a
            // case.
            nodes.push_back(fileNode(static_cast<NodeID::value_t>(nodes.size() + 20), "n", path));
        }
        EXPECT_EQ(ActionWithInfo(nodes).getText(), c.text) << fmt::format("{}", fmt::join(c.paths, ", "));
    }
    EXPECT_EQ(ActionWithInfo(fileNode(30, "n")).getTitle(), "This change will affect all users of:");
    // A null node in the list is not skipped: it ends in an exception, so lists must be free of
    // nulls before the text is asked for.
    EXPECT_THROW(ActionWithInfo(NodeList{NodePtr()}).getText(), Zyr::NullPointerException);

    // The cut is at the last separator of either kind, here the backslash, and the separator goes
    // too. One at the very start leaves an empty text, and a name with none comes back whole.
    EXPECT_EQ(ActionRequiringConfirmation::trimFilenameFromPath("x/y\\z.txt"), "x/y");
    EXPECT_EQ(ActionRequiringConfirmation::trimFilenameFromPath("a\\b\\c.doc"), "a\\b");
    EXPECT_EQ(ActionRequiringConfirmation::trimFilenameFromPath("\\lead"), "");
    EXPECT_EQ(ActionRequiringConfirmation::trimFilenameFromPath("plain.doc"), "plain.doc");
}

TEST(ActionTexts, ACutAddsTheClipboardsNodesToTheInfo)
{
    const auto clipboard = boost::make_shared<VelmorTest::InMemoryClipboard>();
    // A cut also takes nodes away from where they are, so their folder, "Legal", is affected as
    // well as the destination's, "Projects". The destination's folder is listed first.
    clipboard->place({fileNode(40, "m", "Legal/m.doc")}, {}, ClipboardActionStyle::Cut);
    const NodePtr destination = fileNode(41, "Team", "Projects/Team");
    EXPECT_EQ(ActionWithInfo(destination, clipboard).getText(), "Projects\nLegal\n");
    // Only the style changes and the nodes stay on the clipboard, as the last check confirms. So
    // "Legal" disappears because a copy leaves its source alone, not because the clipboard is
    // empty.
    clipboard->setClipboardActionStyle(ClipboardActionStyle::Copy);
    EXPECT_EQ(ActionWithInfo(destination, clipboard).getText(), "Projects\n");
    EXPECT_TRUE(clipboard->hasNodes());
}

TEST(ActionTexts, SuffixedNamesSkipTakenTitlesExactly)
{
    const auto factory = boost::make_shared<NodeFactory>();
    // suffixNewName gets only ids, so it needs the shared factory to turn them into nodes with
    // titles. The double registered below supplies those nodes.
    NodeFactory::setSharedInstance(factory);
    const auto local = boost::make_shared<VelmorTest::LocalNodesDouble>();
    factory->registerComponent(local);
    // Adds a node to the double and returns its id, so the id can be resolved by the time the
    // sibling list is used.
    const auto sibling = [&](NodeID::value_t value, const std::string& title) {
        const NodeIDPtr id = NodeID::make(NodeClasses::LocalFile, value);
        local->nodes.push_back(boost::make_shared<Node>(*id, title));
        return id;
    };
    // No node has this id yet. It comes first in the list to show that a sibling that can't be
    // resolved is passed over and the later ones are still compared.
    const NodeIDPtr unresolvable = NodeID::make(NodeClasses::LocalFile, 99);
    const auto siblings = boost::make_shared<NodeIDList>(NodeIDList{
        unresolvable, sibling(1, "Plan.v2.pdf"), sibling(2, "Memo"), sibling(3, "Memo 1"), sibling(4, "report.docx")});
    const NamedAction action;
    // The number goes before the last dot, so "Plan.v2" stays together. Counting starts at 1 and
    // goes on until a title is free: "Memo" and "Memo 1" are taken, which gives "Memo 2". Case
    // matters, so "report.docx" does not block "Report.docx".
    EXPECT_EQ(action.suffixNewName("Plan.v2.pdf", siblings), "Plan.v2 1.pdf");
    EXPECT_EQ(action.suffixNewName("Memo", siblings), "Memo 2");
    EXPECT_EQ(action.suffixNewName("Report.docx", siblings), "Report.docx");
    EXPECT_EQ(action.suffixNewName("Memo", boost::make_shared<NodeIDList>()), "Memo");
    // Now id 99 resolves, to a name whose only dot comes first. All of ".profile" counts as the
    // extension, the stem is empty, and the suffix lands in front of it.
    local->nodes.push_back(boost::make_shared<Node>(*unresolvable, ".profile"));
    EXPECT_EQ(action.suffixNewName(".profile", siblings), " 1.profile");
    factory->unregister(local);
}

TEST(UserActionEventsTest, AnEventReachesTheSubscribersOfItsActionOnly)
{
    EventBus& bus = EventBus::sharedInstance();
    const auto action = boost::make_shared<NamedAction>();
    std::atomic<int> aboutAction{0};
    std::atomic<int> ofClass{0};
    // Passing the action limits this subscription to events about that object. The second one
    // names no object and so hears every event of the class.
    bus.subscribe([&](const EventPtr&) { ++aboutAction; }, 51201, typeid(UserActionEvents::UserActionStarted),
                  *action);
    bus.subscribe([&](const EventPtr&) { ++ofClass; }, 51202, typeid(UserActionEvents::UserActionStarted));
    // Of the three events, the first reaches both subscribers, the second has no action and
    // reaches only the class's, and the third is of another type and reaches neither. That makes 1
    // and 2. Dispatching with Now lets the counts be checked right after.
    bus.raise(boost::make_shared<UserActionEvents::UserActionStarted>(action), DispatchType::Now);
    bus.raise(boost::make_shared<UserActionEvents::UserActionStarted>(boost::shared_ptr<UserAction>()),
              DispatchType::Now);
    bus.raise(boost::make_shared<UserActionEvents::UserActionFinished>(action), DispatchType::Now);
    EXPECT_EQ(aboutAction.load(), 1);
    EXPECT_EQ(ofClass.load(), 2);
    // Without an action there is no hash to match, so the result is empty and must be tested
    // before it is read.
    EXPECT_FALSE(UserActionEvents::UserActionStarted(nullptr).getObjectHash());
    EXPECT_EQ(*UserActionEvents::UserActionStarted(action).getObjectHash(), action->getHashCode());
    // The handlers hold references to this test's local counters, so both must be gone from the
    // shared bus before the test returns.
    bus.unsubscribe(51201);
    bus.unsubscribe(51202);
}

namespace {

// Answers every node with one action and records the element asked for.
class OneActionManager : public VelmorTest::InertNodeActionManager {
public:
    NodeActionList getActionsForNode(NodePtr node, LogicalUserInterfaceElement element) override
    {
        // Recorded on each call, so the test can check both which element was asked for and how
        // often.
        elements.push_back(element);
        return {boost::make_shared<ListAction>(NodeList{node})};
    }
    std::vector<LogicalUserInterfaceElement> elements;
};

} // namespace

TEST(NodeActionLookup, TheCurrentStoresManagerAnswersForTheItemActionList)
{
    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    const NodePtr node = fileNode(50, "x.txt");
    // The lookup gives an empty list, not an error, at both early stages: before this test sets a
    // store, and with a store that has no manager yet.
    EXPECT_TRUE(NodeAction::getActionsFor(node).empty());

    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    app.setDataStore(store);
    EXPECT_TRUE(NodeAction::getActionsFor(node).empty());

    const auto manager = boost::make_shared<OneActionManager>();
    // The manager is set after the store was handed to the application, so the lookup has to read
    // it from the store at the time of the call.
    store->nodeActionManager = manager;
    const NodeActionList actions = NodeAction::getActionsFor(node);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->getNode(), node);
    // The caller names no element, so ItemActionList is the lookup's own choice. A single entry
    // also shows that the manager was asked just once.
    EXPECT_EQ(manager->elements, std::vector<LogicalUserInterfaceElement>{LogicalUserInterfaceElement::ItemActionList});
    // The application object is shared between tests, so the store is taken out again and later
    // tests do not find this one's manager.
    app.setDataStore({});
}
