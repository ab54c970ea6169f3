// The node action wrapper and the action windows over a login to the
// loopback device-API server with the store's real node action manager:
// what the wrapper passes to the core, the new-name, confirmation, progress
// and error windows in the flows the application shell runs (through a
// stand-in for its answers to the user-action events), each ended by the
// user's answer as the server then sees it.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/ModalWindowWatch.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/UserActionWindowsStandIn.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/NodeActionMenuItem.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/Library.h"
#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/PasteUserAction.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Data/tests/UserActionEventRecorder.h"
#include "Keldar/JSON/JsonValue.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/UserActionLoginTest.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Wrapper = NodeActionWrapperOSX;

const char* const kActionChannels = R"({"channelConfigs": {
    "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowTwoWaySync": true, "allowCreateFolderAction": true,
        "allowRenameAction": true, "allowDeleteAction": true}}}})";

// The store's real manager, with the library arguments of the two library
// factories written down on their way to it.
class LibraryArgumentsOfManager : public NodeActionManager {
public:
    explicit LibraryArgumentsOfManager(NodeActionManagerPtr real) : real_(std::move(real)) {}

    struct Call {
        std::int64_t libraryId;
        std::string name;
    };
    std::vector<Call> added;
    std::vector<Call> removed;

    NodeActionList getActionsForNode(boost::shared_ptr<Node> node, LogicalUserInterfaceElement element) override
    {
        return real_->getActionsForNode(std::move(node), element);
    }
    NodeActionList getActionsForNodes(NodeList nodes, LogicalUserInterfaceElement element) override
    {
        return real_->getActionsForNodes(std::move(nodes), element);
    }
    boost::shared_ptr<CutCopyUserAction> createCutCopyAction(const NodeList& nodes, ClipboardActionStyle style,
                                                             const ClipboardHelperPtr& clipboard) const override
    {
        return real_->createCutCopyAction(nodes, style, clipboard);
    }
    boost::shared_ptr<CreateFolderUserAction> createCreateFolderAction(const NodePtr& node,
                                                                       const std::string& path) const override
    {
        return real_->createCreateFolderAction(node, path);
    }
    boost::shared_ptr<DeleteUserAction> createDeleteAction(const NodeList& nodes,
                                                           const std::string& path) const override
    {
        return real_->createDeleteAction(nodes, path);
    }
    boost::shared_ptr<DropUserAction> createDropAction(const NodePtr& node, const std::string& path,
                                                       const ClipboardHelperPtr& clipboard) const override
    {
        return real_->createDropAction(node, path, clipboard);
    }
    boost::shared_ptr<OpenExternallyUserAction> createOpenExternallyAction(const NodePtr& node) const override
    {
        return real_->createOpenExternallyAction(node);
    }
    boost::shared_ptr<PasteUserAction> createPasteAction(const NodePtr& node, const std::string& path,
                                                         const ClipboardHelperPtr& clipboard) const override
    {
        return real_->createPasteAction(node, path, clipboard);
    }
    boost::shared_ptr<PreviewUserAction> createPreviewAction(const NodePtr& node) const override
    {
        return real_->createPreviewAction(node);
    }
    boost::shared_ptr<RenameUserAction> createRenameAction(const NodePtr& node,
                                                           const std::string& path) const override
    {
        return real_->createRenameAction(node, path);
    }
    boost::shared_ptr<AddToLibraryUserAction> createAddToLibraryAction(const NodePtr& node, std::int64_t libraryId,
                                                                       const std::string& path) const override
    {
        const_cast<LibraryArgumentsOfManager*>(this)->added.push_back({libraryId, path});
        return real_->createAddToLibraryAction(node, libraryId, path);
    }
    boost::shared_ptr<RemoveFromLibraryUserAction>
    createRemoveFromLibraryAction(const NodePtr& node, std::int64_t libraryId, const std::string& path) const override
    {
        const_cast<LibraryArgumentsOfManager*>(this)->removed.push_back({libraryId, path});
        return real_->createRemoveFromLibraryAction(node, libraryId, path);
    }
    boost::shared_ptr<CreateLinkUserAction> createLinkUserAction(const NodePtr& node) const override
    {
        return real_->createLinkUserAction(node);
    }

private:
    const NodeActionManagerPtr real_;
};

// Library nodes by id, as the library source would give them.
class LibraryNodes : public NodeSource {
public:
    void add(const NodePtr& node) { nodes_.push_back(node); }
    NodePtr getNode(const NodeID& id) override
    {
        for (const NodePtr& node : nodes_) {
            if (node->getID() == id) {
                return node;
            }
        }
        return NodePtr();
    }

private:
    std::vector<NodePtr> nodes_;
};

class ActionWindowsLoopbackTest : public UserActionLoginTest {
protected:
    void SetUp() override
    {
        useShippedResources();
        Pontrel::InteropInit::load();
        const auto recordLibraryArguments = [this](DataStoreImpl::Makers& makers) {
            makers.nodeActionManager = [this, real = makers.nodeActionManager](const DataStorePtr& store) {
                manager = boost::make_shared<LibraryArgumentsOfManager>(real(store));
                return manager;
            };
        };
        ASSERT_NO_FATAL_FAILURE(loginForUserActions(kActionChannels,
                                                    {"allowTwoWaySync", "allowCreateFolderAction", "allowRenameAction",
                                                     "allowDeleteAction", "allowAdvancedLibraryManagement"},
                                                    recordLibraryArguments));
        tree.addFolder(7000, "Projects", 0);
        tree.addDocument(7101, "Plan.docx", 7000);
        tree.addDocument(7102, "Budget.2025.xlsx", 7000);
        tree.addFolder(7103, "Q3", 7000);
        makeApplication();
    }

    virtual void makeApplication() { qtApplication(); }

    void TearDown() override
    {
        ServerActionErrorWindowController::releaseCurrent();
        ServerActionProgressWindowController::releaseCurrent();
        standIn.reset();
        tree.release();
        if (libraryNodes) {
            NodeFactory::sharedInstance().unregister(static_cast<const NodeSource*>(libraryNodes.get()));
        }
        Pontrel::NodeItem::setNodeItemFactory(nullptr);
    }

    NodePtr channelNode(NodeID::value_t id, const std::string& title, bool folder,
                        std::optional<long long> channelParent = 7000)
    {
        nlohmann::json json{{"name", title}, {"nodeType", folder ? "FOLDER" : "FILE"}, {"nsthread", 1}};
        if (channelParent) {
            json["channelParent"] = *channelParent;
        }
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node);
        return node;
    }

    // An item of the node, under the parent item.
    std::shared_ptr<Pontrel::NodeItem> itemOf(const NodePtr& node,
                                              const std::shared_ptr<Pontrel::NodeItem>& parent = nullptr)
    {
        auto item = NodeItemCore2::createWithPtr(node->getIDPtr(), parent);
        EXPECT_TRUE(item && NodeItemCore2::nodePtr(*item)) << node->getTitle();
        return item;
    }

    std::vector<nlohmann::json> actionBodies() const { return performActionBodies(server); }

    static bool shown(QWidget* window) { return window && window->isVisible(); }

    UserActionEventRecorder events;
    std::unique_ptr<UserActionWindowsStandIn> standIn = std::make_unique<UserActionWindowsStandIn>();
    boost::shared_ptr<LibraryArgumentsOfManager> manager;
    std::unique_ptr<LibraryNodes> libraryNodes;
};

TEST_F(ActionWindowsLoopbackTest, TheWrapperOffersTheCoresActionsAndPassesItsNodes)
{
    const auto budget = itemOf(channelNode(7102, "Budget.2025.xlsx", false));
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false));
    const auto allowed = Wrapper::getAllowedActionsForNodeItem(budget);
    std::string names;
    for (const auto& [name, wrapper] : allowed) {
        names += name + "; ";
    }
    EXPECT_TRUE(allowed.count("Preview")) << names;
    EXPECT_TRUE(allowed.count("Rename")) << names;
    ASSERT_TRUE(Wrapper::getQuickLookActionOrNil(allowed));
    EXPECT_EQ(Wrapper::getQuickLookActionOrNil(allowed)->name(), "Preview");
    for (const auto& [name, wrapper] : allowed) {
        EXPECT_EQ(wrapper->name(), name);
    }

    const auto nodes = Wrapper::nodesFromNodeItems({plan, budget});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getTitle(), "Plan.docx");
    EXPECT_EQ(nodes[1]->getTitle(), "Budget.2025.xlsx");
    const auto unknown = NodeItemCore2::createWithPtr(NodeID::makeChannelNodeID(404));
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(Wrapper::nodesFromNodeItems({plan, unknown, budget}).empty());
    EXPECT_TRUE(Wrapper::nodesFromNodeItems({plan, nullptr}).empty());
    EXPECT_EQ(Wrapper::getSelectedNodeAsArray(plan), Wrapper::Items{plan});

    const auto rename = Wrapper::createRenameAction(budget);
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->name(), "Rename");
    EXPECT_TRUE(rename->isReadyToOffer());
    EXPECT_EQ(rename->getDialogTitle(), "Rename Document");
    NodeActionMenuItem entry(rename);
    EXPECT_EQ(entry.text(), "Rename");
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(entry.retainedAction(), rename);
    entry.trigger();
    EXPECT_TRUE(pumpQtUntil([&] { return standIn->getName != nullptr; })) << "choosing it runs the action";
    EXPECT_EQ(Wrapper::getQuickLookActionOrNil(allowed)->getDialogTitle(), "Preview") << "no dialog: its name";
}

TEST_F(ActionWindowsLoopbackTest, AWrapperWithoutAnActionAnswersEmptyAndLogsItsRefusals)
{
    CoreLogCapture log;
    const auto empty = Wrapper::modelWithAction({});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(Wrapper::modelWithUserAction({}));
    for (const std::string& text : {empty->name(), empty->icon(), empty->typeName(), empty->warningMessage(),
                                    empty->progressDialogueMessage()}) {
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(empty->errorMessage(), "An error occurred performing this operation.");
    EXPECT_FALSE(empty->isReadyToOffer());
    EXPECT_FALSE(empty->isReadyToExecute());
    EXPECT_FALSE(empty->hasSucceeded());
    EXPECT_NE(empty->description().find(" - "), std::string::npos);
    empty->execute();
    empty->setWarningMessage("later");
    const auto refused = log.matching("Unable to execute - no NodeAction wrapped!");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].channel, "NodeActionWrapperOSX");
    EXPECT_EQ(refused[0].level, "ERROR");
    const auto warned = log.matching("Unable to set warning message - no NodeAction wrapped!");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, "WARN");
}

TEST_F(ActionWindowsLoopbackTest, LibrariesToAddToAreTheEditableOnesInByteOrderByWhereTheyAre)
{
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false));
    struct Row {
        std::int64_t id;
        const char* name;
        bool onDevice;
        bool editable;
    };
    const std::vector<Row> rows{{31, "Zeta", true, true},        {32, "\xC3\xA4rchiv", true, true},
                                {33, "board", true, true},       {34, "Board Papers", true, true},
                                {35, "Beta", true, false},       {36, "Online Archive", false, true},
                                {37, "online drafts", false, true}};
    store->getDeviceLibraries()->withLibraryList([&](DeviceLibraries::LibraryList& list) {
        for (const Row& row : rows) {
            Library library(JsonValue::parse(nlohmann::json{{"id", row.id},
                                                            {"name", row.name},
                                                            {"onThisDevice", row.onDevice},
                                                            {"thisUserCanEdit", row.editable}}
                                                 .dump())
                                .get<JsonObject>());
            list.push_back(boost::make_shared<DeviceLibrary>(library));
        }
    });
    const auto namesAsked = [&](bool synced, bool online) {
        manager->added.clear();
        const auto wrappers = Wrapper::createAddToLibraryActionsForNode(plan, synced, online);
        std::vector<std::string> names;
        for (const auto& call : manager->added) {
            names.push_back(call.name);
        }
        EXPECT_EQ(wrappers.size(), names.size());
        return names;
    };
    EXPECT_EQ(namesAsked(true, false),
              (std::vector<std::string>{"\xC3\xA4rchiv", "board", "Board Papers", "Zeta"}));
    EXPECT_EQ(namesAsked(false, true), (std::vector<std::string>{"Online Archive", "online drafts"}));
    EXPECT_EQ(namesAsked(true, true).size(), 6u);
    EXPECT_TRUE(namesAsked(false, false).empty());
    EXPECT_EQ(manager->added.size(), 0u);

    ASSERT_TRUE(Wrapper::createAddToNewLibraryActionForNode(plan));
    ASSERT_EQ(manager->added.size(), 1u);
    EXPECT_EQ(manager->added[0].libraryId, 0);
    EXPECT_EQ(manager->added[0].name, "New Library...");
}

TEST_F(ActionWindowsLoopbackTest, RemovingFromALibraryNamesTheLibraryNearestTheRoot)
{
    libraryNodes = std::make_unique<LibraryNodes>();
    const auto library = boost::make_shared<Node>(*NodeID::make(NodeClasses::Library, 55),
                                                  JsonWrapper(R"({"name": "Board Papers"})"), session);
    libraryNodes->add(library);
    NodeFactory::sharedInstance().registerNodeSourceFor(libraryNodes.get(), NodeClasses::Library);
    const auto libraryItem = NodeItemCore2::createWithPtr(library->getIDPtr());
    ASSERT_TRUE(libraryItem && NodeItemCore2::nodePtr(*libraryItem));
    const auto folder = itemOf(channelNode(7000, "Projects", true, std::nullopt), libraryItem);
    const auto document = itemOf(channelNode(7101, "Plan.docx", false), folder);
    const auto outside = itemOf(channelNode(7102, "Budget.2025.xlsx", false));

    ASSERT_TRUE(Wrapper::createRemoveFromLibraryActionForNode(document));
    ASSERT_EQ(manager->removed.size(), 1u);
    EXPECT_EQ(manager->removed[0].libraryId, 55);
    EXPECT_EQ(manager->removed[0].name, "Board Papers");
    EXPECT_EQ(Wrapper::libraryPathFor(document), "Board Papers/Projects");
    EXPECT_EQ(Wrapper::pathFor(document), "Board Papers/Projects/Plan.docx");

    EXPECT_FALSE(Wrapper::createRemoveFromLibraryActionForNode(outside));
    EXPECT_FALSE(Wrapper::createRemoveFromLibraryActionForNode(nullptr));
    EXPECT_EQ(manager->removed.size(), 1u);

    ASSERT_TRUE(Wrapper::createRemoveFromLibraryActionForNode(libraryItem));
    ASSERT_EQ(manager->removed.size(), 2u);
    EXPECT_EQ(manager->removed[1].libraryId, 55) << "a library item names itself";
}

TEST_F(ActionWindowsLoopbackTest, ThePathTextsAreTheItemsDisplayPaths)
{
    const auto top = itemOf(channelNode(7000, "Projects", true, std::nullopt));
    const auto spaced = itemOf(channelNode(7103, " Minutes.docx ", false), top);
    const auto slashed = itemOf(channelNode(7104, "Drafts/", true), top);
    const auto notes = itemOf(channelNode(7105, "Notes.txt", false), slashed);
    struct Case {
        const char* what;
        std::shared_ptr<Pontrel::NodeItem> item;
        std::string location;
        std::string full;
    };
    const Case cases[] = {
        {"a top item has no location", top, "", "Projects"},
        {"a title's outer spaces go", spaced, "Projects", "Projects/Minutes.docx"},
        {"a parent ending in a slash gets no second one", notes, "Projects/Drafts/", "Projects/Drafts/Notes.txt"},
        {"no item", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wrapper::libraryPathFor(c.item), c.location) << c.what;
        EXPECT_EQ(Wrapper::pathFor(c.item), c.full) << c.what;
    }
    EXPECT_EQ(Wrapper::libraryPathForFirst({spaced, top}), "Projects");
    EXPECT_EQ(Wrapper::libraryPathForFirst({}), "");
}

TEST_F(ActionWindowsLoopbackTest, ARenameSelectsTheNameBeforeItsLastDotAndSendsTheTypedName)
{
    const auto budget = itemOf(channelNode(7102, "Budget.2025.xlsx", false));
    const auto rename = Wrapper::createRenameAction(budget);
    ASSERT_TRUE(rename);
    rename->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->getName && standIn->getName->isVisible(); }));
    GetNewNameWindowController& dialog = *standIn->getName;
    EXPECT_EQ(dialog.windowTitle(), "Rename Document");
    EXPECT_EQ(dialog.fieldPromptLabel()->text(), "New name:");
    EXPECT_EQ(dialog.fieldPromptLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.userInput()->text(), "Budget.2025.xlsx");
    EXPECT_EQ(dialog.userInput()->selectedText(), "Budget.2025");
    EXPECT_EQ(dialog.userInput()->selectionStart(), 0);
    EXPECT_FALSE(dialog.okButton()->isEnabled()) << "the unchanged name is not a new one";

    dialog.userInput()->clear();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    QTest::keyClicks(dialog.userInput(), "Budget 2026.xlsx");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_TRUE(actionBodies().empty());

    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->started == 1; }, 30s));
    ASSERT_TRUE(ServerActionProgressWindowController::current());
    EXPECT_EQ(ServerActionProgressWindowController::current()->windowTitle(), "Rename Document");
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->finished == 1; }, 30s));
    ASSERT_EQ(actionBodies().size(), 1u);
    EXPECT_EQ(actionBodies()[0]["action"]["actionType"], "rename");
    EXPECT_EQ(actionBodies()[0]["action"]["newName"], "Budget 2026.xlsx");
    EXPECT_EQ(tree.nameOf(7102), "Budget 2026.xlsx");
    EXPECT_EQ(standIn->renameRefreshes, 1);
    EXPECT_EQ(standIn->started, 1);
}

TEST_F(ActionWindowsLoopbackTest, TheProposedNameIsSelectedUpToItsLastDotAndCancelSendsNothing)
{
    struct Case {
        NodeID::value_t id;
        const char* name;
        const char* selected;
    };
    const std::vector<Case> cases{
        {7201, "Report.final.docx", "Report.final"},
        {7202, ".profile", ""},
        {7203, "README", "README"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.addDocument(c.id, c.name, 7000);
        const auto rename = Wrapper::createRenameAction(itemOf(channelNode(c.id, c.name, false)));
        ASSERT_TRUE(rename);
        GetNewNameWindowController dialog(rename->getUserAction());
        dialog.show();
        EXPECT_EQ(dialog.userInput()->text(), c.name);
        EXPECT_EQ(dialog.userInput()->selectedText(), c.selected);
        dialog.cancelButton()->click();
        EXPECT_FALSE(dialog.isVisible());
    }
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_TRUE(actionBodies().empty());
    EXPECT_EQ(standIn->started, 0);
}

TEST_F(ActionWindowsLoopbackTest, AProgressWindowStaysAtLeastASecondAndItsDelayedCloseSparesANewerOne)
{
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false));
    const auto budget = itemOf(channelNode(7102, "Budget.2025.xlsx", false));
    const auto first = Wrapper::createRenameAction(plan);
    const auto second = Wrapper::createDeleteAction({budget});
    ASSERT_TRUE(first && second);
    using Clock = std::chrono::steady_clock;
    using Progress = ServerActionProgressWindowController;
    const auto after = [](Clock::time_point from, std::chrono::milliseconds wait) {
        return pumpQtUntil([&] { return Clock::now() - from >= wait; }, wait + 10s);
    };

    // Dismissed 0.4 s after showing: closed no earlier than 1.0 s after it.
    Progress::displayProgressWindowForAction(first);
    Progress* window = Progress::current();
    ASSERT_TRUE(window);
    const Clock::time_point shown = Progress::timeShown();
    EXPECT_EQ(window->windowTitle(), "Rename Document");
    EXPECT_EQ(window->progressBar()->maximum(), 0);
    EXPECT_EQ(window->actionDetailsLabel()->text(), "");
    ASSERT_TRUE(after(shown, 400ms));
    Progress::dismissProgressWindow();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(pumpQtUntil([&] { return !window->isVisible(); }));
    EXPECT_GE(Clock::now() - shown, 1000ms);
    EXPECT_LT(Clock::now() - shown, 5000ms);

    // Dismissed 1.5 s after showing: closed at once.
    Progress::displayProgressWindowForAction(first);
    window = Progress::current();
    ASSERT_TRUE(after(Progress::timeShown(), 1500ms));
    Progress::dismissProgressWindow();
    EXPECT_FALSE(window->isVisible());

    // A second action's window shown while the first waits stays up.
    Progress::displayProgressWindowForAction(first);
    const Clock::time_point firstShown = Progress::timeShown();
    ASSERT_TRUE(after(firstShown, 300ms));
    Progress::dismissProgressWindow();
    Progress::displayProgressWindowForAction(second);
    Progress* newer = Progress::current();
    EXPECT_EQ(newer->windowTitle(), QString::fromStdString(second->getDialogTitle()));
    ASSERT_TRUE(after(firstShown, 1500ms));
    EXPECT_TRUE(newer->isVisible());
    EXPECT_EQ(newer->progressBar()->maximum(), 0) << "its indicator still runs";
}

TEST_F(ActionWindowsLoopbackTest, AFailedRenameOpensTheModalErrorWindowWhileItsProgressWindowCloses)
{
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false));
    const auto rename = Wrapper::createRenameAction(plan);
    ASSERT_TRUE(rename);
    boost::dynamic_pointer_cast<RenameUserAction>(rename->getUserAction())->setNewName("Plan B.docx");
    tree.scriptStatus(500, "The server is being maintained");

    bool progressClosedInside = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    whenModalWindowOpens<ServerActionErrorWindowController>([&](ServerActionErrorWindowController& window) {
        title = window.windowTitle();
        text = window.errorText()->text();
        format = window.errorText()->textFormat();
        modality = window.windowModality();
        progressClosedInside = pumpQtUntil([] {
            auto* progress = ServerActionProgressWindowController::current();
            return progress && !progress->isVisible();
        });
        window.okButton()->click();
    });
    rename->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->finished == 1 && !title.isEmpty(); }, 30s));
    ASSERT_TRUE(pumpQtUntil([&] { return !shown(ServerActionErrorWindowController::current()); }));
    EXPECT_EQ(title, "Rename Document Error");
    const std::string serverMessage = events.last("Finished").errorMessage;
    EXPECT_FALSE(events.last("Finished").succeeded);
    EXPECT_FALSE(serverMessage.empty());
    EXPECT_EQ(text.toStdString(), serverMessage);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_TRUE(progressClosedInside);
    EXPECT_EQ(standIn->renameRefreshes, 0);
}

TEST_F(ActionWindowsLoopbackTest, ASecondFailureInsideTheErrorWindowsRunReplacesIt)
{
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false));
    const auto budget = itemOf(channelNode(7102, "Budget.2025.xlsx", false));
    const auto first = Wrapper::createRenameAction(plan);
    const auto second = Wrapper::createRenameAction(budget);
    boost::dynamic_pointer_cast<RenameUserAction>(first->getUserAction())->setNewName("Plan B.docx");
    boost::dynamic_pointer_cast<RenameUserAction>(second->getUserAction())->setNewName("Budget B.xlsx");

    // Gone once a later window replaced it after its run ended.
    QPointer<ServerActionErrorWindowController> firstWindow;
    bool firstHiddenUnderSecond = false;
    qint64 secondAfterMs = -1;
    QString secondText;
    whenModalWindowOpens<ServerActionErrorWindowController>([&](ServerActionErrorWindowController& window) {
        firstWindow = &window;
        // The second action runs and fails while this window's run turns.
        tree.scriptRefusal("NotSupported", "Budget is locked");
        second->execute();
    });
    // Answers the second window; past the deadline any error window, so a
    // second one that never comes fails the test instead of hanging it.
    QTimer watch;
    QElapsedTimer since;
    since.start();
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* window = dynamic_cast<ServerActionErrorWindowController*>(QApplication::activeModalWidget());
        if (!window || (!firstWindow && secondText.isEmpty() && since.elapsed() <= 20000)) {
            return;
        }
        if (window != firstWindow && secondText.isEmpty()) {
            firstHiddenUnderSecond = firstWindow && !firstWindow->isVisible();
            secondAfterMs = since.elapsed();
            secondText = window->errorText()->text();
            window->okButton()->click();
        } else if (since.elapsed() > 20000) {
            window->okButton()->click();
        }
    });
    watch.start(10);
    tree.scriptRefusal("NotSupported", "Folder is read-only");
    first->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->finished == 2 && !secondText.isEmpty(); }, 30s));
    ASSERT_TRUE(pumpQtUntil([&] { return !shown(ServerActionErrorWindowController::current()); }));
    EXPECT_TRUE(firstHiddenUnderSecond);
    EXPECT_LT(secondAfterMs, 20000) << "the second window opened inside the first one's run";
    EXPECT_EQ(secondText, "Budget is locked");
    EXPECT_EQ(actionBodies().size(), 2u);
}

TEST_F(ActionWindowsLoopbackTest, ADeleteConfirmedSendsTheDeleteAndItsCloseControlSendsNothing)
{
    const auto budget = itemOf(channelNode(7102, "Budget.2025.xlsx", false));
    struct Seen {
        bool toggleHidden = false;
        bool descriptionFirst = false;
        QString title;
        QString description;
    } seen;
    const auto look = [&](FileOperationConfirmationWindowController& window) {
        seen.toggleHidden = window.toggleRow()->isHidden();
        const int top = window.layout()->contentsMargins().top();
        seen.descriptionFirst = window.descriptionField()->geometry().top() == top;
        seen.title = window.windowTitle();
        seen.description = window.descriptionField()->text();
    };

    // Closed by its control: nothing runs.
    whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [&](FileOperationConfirmationWindowController& window) {
            look(window);
            window.close();
        });
    const auto closed = Wrapper::createDeleteAction({budget});
    ASSERT_TRUE(closed);
    closed->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->confirmationResults == 1; }));
    EXPECT_EQ(standIn->lastConfirmationResult, 0);
    EXPECT_TRUE(seen.toggleHidden);
    EXPECT_TRUE(seen.descriptionFirst);
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_FALSE(seen.description.isEmpty());
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_TRUE(actionBodies().empty());

    // Confirmed: the server deletes.
    whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [&](FileOperationConfirmationWindowController& window) { window.okButton()->click(); });
    const auto confirmed = Wrapper::createDeleteAction({budget});
    confirmed->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->finished == 1; }, 30s));
    EXPECT_EQ(standIn->lastConfirmationResult, FileOperationConfirmationWindowController::OkResult);
    ASSERT_EQ(actionBodies().size(), 1u);
    EXPECT_EQ(actionBodies()[0]["action"]["actionType"], "delete");
    EXPECT_FALSE(tree.has(7102));
}

TEST_F(ActionWindowsLoopbackTest, ADropInCopyStyleOpensOnCopyAndSwitchingToMoveRefreshesTheTexts)
{
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false));
    const auto q3 = itemOf(channelNode(7103, "Q3", true));
    const auto drag = std::make_shared<DragPasteboard>();
    const auto dragging = Wrapper::createDragActionForNodes({plan}, drag);
    ASSERT_TRUE(dragging);
    dragging->execute();
    const auto drop = Wrapper::createDropAction(q3, drag);
    ASSERT_TRUE(drop);
    const auto style =
        boost::dynamic_pointer_cast<ActionWithSettableClipboardActionStyle>(drop->getUserAction());
    ASSERT_TRUE(style);
    style->setClipboardActionStyle(ClipboardActionStyle::Copy);

    FileOperationConfirmationWindowController window(drop->getUserAction());
    EXPECT_FALSE(window.toggleRow()->isHidden());
    EXPECT_EQ(window.operationTypeToggle()->checkedId(), 1);
    const QString copyTitle = window.windowTitle();
    EXPECT_EQ(copyTitle.toStdString(), drop->getDialogTitle());

    window.operationTypeToggle()->button(0)->click();
    EXPECT_EQ(style->getClipboardActionStyle(), ClipboardActionStyle::Cut);
    EXPECT_EQ(window.operationTypeToggle()->checkedId(), 0);
    EXPECT_EQ(window.windowTitle().toStdString(), drop->getDialogTitle());
    EXPECT_NE(window.windowTitle(), copyTitle);
}

// The same windows on a private X server, each saved as a picture.
class ActionWindowsOnX11 : protected XvfbFirst, public ActionWindowsLoopbackTest {
protected:
    void makeApplication() override
    {
        ASSERT_TRUE(xvfb.running());
        qtApplicationOn("xcb");
    }

    static bool exposed(QWidget* window)
    {
        return window && pumpQtUntilExposed(*window);
    }
};

TEST_F(ActionWindowsOnX11, TheNameProgressErrorAndConfirmationWindowsInRealWindows)
{
    const auto projects = itemOf(channelNode(7000, "Projects", true, std::nullopt));
    const auto budget = itemOf(channelNode(7102, "Budget.2025.xlsx", false), projects);
    const auto rename = Wrapper::createRenameAction(budget);
    rename->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->getName && exposed(standIn->getName.get()); }));
    GetNewNameWindowController& name = *standIn->getName;
    EXPECT_EQ(name.userInput()->selectedText(), "Budget.2025") << "as shown, focused";
    // On X the window is activated, and its field focused, after it is shown.
    EXPECT_TRUE(pumpQtUntil([&] { return name.userInput()->hasFocus(); }));
    EXPECT_FALSE(grabTestPng(name, "new-name-window").empty());

    // Refused by the server: progress, then the error window.
    name.userInput()->setText("Budget 2026.xlsx");
    tree.scriptRefusal("NotSupported", "Folder is read-only");
    bool errorShown = false;
    whenModalWindowOpens<ServerActionErrorWindowController>([&](ServerActionErrorWindowController& window) {
        errorShown = exposed(&window);
        EXPECT_EQ(window.errorText()->text(), "Folder is read-only");
        EXPECT_FALSE(grabTestPng(window, "error-window").empty());
        window.okButton()->click();
    });
    name.okButton()->click();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->started == 1; }, 30s));
    auto* progress = ServerActionProgressWindowController::current();
    ASSERT_TRUE(exposed(progress));
    EXPECT_FALSE(grabTestPng(*progress, "progress-window").empty());
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->finished == 1 && errorShown; }, 30s));

    // A delete's question, closed unanswered.
    whenModalWindowOpens<FileOperationConfirmationWindowController>(
        [&](FileOperationConfirmationWindowController& window) {
            EXPECT_TRUE(exposed(&window));
            EXPECT_FALSE(grabTestPng(window, "delete-confirmation-window").empty());
            window.close();
        });
    Wrapper::createDeleteAction({budget})->execute();
    ASSERT_TRUE(pumpQtUntil([&] { return standIn->confirmationResults == 1; }));

    // A drop's question with the move-or-copy choice and its information.
    const auto plan = itemOf(channelNode(7101, "Plan.docx", false), projects);
    const auto q3 = itemOf(channelNode(7103, "Q3", true), projects);
    const auto drag = std::make_shared<DragPasteboard>();
    ClipboardHelperOSX(drag).set({NodeItemCore2::nodePtr(*plan)}, true, true, ClipboardActionStyle::Drag);
    const auto drop = Wrapper::createDropAction(q3, drag);
    ASSERT_TRUE(drop);
    FileOperationConfirmationWindowController dropping(drop->getUserAction());
    dropping.show();
    ASSERT_TRUE(exposed(&dropping));
    EXPECT_FALSE(grabTestPng(dropping, "drop-confirmation-window").empty());
}

} // namespace
