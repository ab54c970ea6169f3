// The library editor end to end: a logged-in session against the loopback
// server, the edited library and its members from the browse source, the
// save, delete, size and add-node requests over the platform's transport,
// and the outcomes as the user interface sees them (signals on the UI
// thread) and as the bus delivers them (events on the worker pool).

#include "Keldar/Data/EditLibraryEvents.h"
#include "Keldar/Data/EditLibraryViewModel.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Loopback/LibrarySizeModel.h"

#include <boost/optional/optional_io.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// What reached the bus and the model's signals, in arrival order, as
// "kind detail"; and whether every delivery ran on the thread it should.
class EditOutcomes : private HasEventHandlers {
public:
    // The name given to each subscribe is the text the tests look for later, so a renamed label
    // makes a waiting test time out rather than fail to compile.
    EditOutcomes()
    {
        subscribe<EditLibraryEvents::NodeSizeChanged>("NodeSizeChanged");
        subscribe<EditLibraryEvents::AddNodeToLibrarySuccess>("AddNodeToLibrarySuccess");
        subscribe<EditLibraryEvents::AddNodeToLibraryFailure>("AddNodeToLibraryFailure");
        subscribe<EditLibraryEvents::LibraryContentsUpdated>("LibraryContentsUpdated");
        subscribe<EditLibraryEvents::SaveLibrarySuccess>("SaveLibrarySuccess");
        subscribe<EditLibraryEvents::SaveLibraryFailure>("SaveLibraryFailure");
        subscribe<EditLibraryEvents::DeleteLibrarySuccess>("DeleteLibrarySuccess");
        subscribe<EditLibraryEvents::DeleteLibraryFailure>("DeleteLibraryFailure");
        subscribe<AppEvents::SyncRequested>("SyncRequested");
    }
    // The handlers capture this. The destructor body runs before any member is destroyed, so they
    // are withdrawn while the mutex and the vectors still exist.
    ~EditOutcomes() { unsubscribeAndSettle(*this); }

    // May be called for several models. Their signals all land in one list and a line doesn't say
    // which model it came from. Connect before the action under test, since a signal emitted
    // earlier isn't recorded.
    void watch(EditLibraryViewModel& model)
    {
        connections_.emplace_back(model.nodeSizeChanged.connect([this] { signal("nodeSizeChanged"); }));
        connections_.emplace_back(
            model.saveLibrarySucceeded.connect([this](std::int64_t id) { signal("saveLibrarySucceeded " + std::to_string(id)); }));
        connections_.emplace_back(
            model.saveLibraryFailed.connect([this](const std::string& text) { signal("saveLibraryFailed " + text); }));
        connections_.emplace_back(model.libraryContentsUpdated.connect([this] { signal("libraryContentsUpdated"); }));
        connections_.emplace_back(
            model.addNodeToLibrarySucceeded.connect([this] { signal("addNodeToLibrarySucceeded"); }));
        connections_.emplace_back(
            model.deleteLibraryFailed.connect([this](const std::string& text) { signal("deleteLibraryFailed " + text); }));
    }

    // Returns a copy made under the lock, so a test can walk the list while the worker pool keeps
    // appending to the original. The two getters below do the same.
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<std::string> signals() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return signals_;
    }
    std::vector<EventPtr> raw() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }
    // Compares whole lines, detail included: "SaveLibraryFailure" does not count a line
    // "SaveLibraryFailure quota". The count runs from the start of the test and is never reset.
    std::size_t count(const std::string& event) const
    {
        const auto all = events();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), event));
    }
    bool wrongThread() const { return wrongThread_; }

private:
    // E only selects the type to subscribe to. The handler receives the base event pointer and
    // finds out by casting which details it can add to the line.
    template <class E>
    void subscribe(const std::string& kind)
    {
        EventBus::sharedInstance().subscribe(
            [this, kind](const EventPtr& event) {
                std::string line = kind;
                if (const auto success = boost::dynamic_pointer_cast<EditLibraryEvents::SaveLibrarySuccess>(event)) {
                    line += " " + std::to_string(success->getLibraryId());
                }
                // The separating space is added even when the message is empty, so such a line
                // ends in a blank. The add-node test relies on this when it compares lengths.
                if (const auto message =
                        boost::dynamic_pointer_cast<EditLibraryEvents::EditLibraryEventWithMessage>(event)) {
                    line += " " + message->getMessage();
                }
                // One lock covers the flag and both vectors, so the entry at an index of events_
                // and the one at the same index of raw_ describe the same delivery.
                std::lock_guard<std::mutex> lock(mutex_);
                // Bus events belong on the worker pool, so the main thread is the wrong one here;
                // signal() below tests the opposite. The flag is sticky: one misplaced delivery
                // keeps it true for the rest of the test.
                wrongThread_ = wrongThread_ || Halvik::MainRunLoop::isMainThread();
                events_.push_back(line);
                raw_.push_back(event);
            },
            nextHandlerId(), typeid(E));
    }
    void signal(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wrongThread_ = wrongThread_ || !Halvik::MainRunLoop::isMainThread();
        signals_.push_back(line);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::string> signals_;
    std::vector<EventPtr> raw_;
    bool wrongThread_ = false;
    // Declared last and therefore destroyed first: the slots, which capture this, are disconnected
    // before the vectors and the mutex they use go away.
    std::vector<boost::signals2::scoped_connection> connections_;
};

NodeIDPtr editorBrowseChannelNode(NodeID::value_t id)
{
    return NodeID::make(NodeClasses::BrowseChannelNode, id);
}

// Builds one listing entry as JSON text. The id and name appear twice, outside and inside
// "library", while extra is merged into the inner object only. For 77, "Legal" and an owner flag,
// the flag is found at library.thisUserIsOwner and not at the top level.
std::string editorBrowseLibrary(std::int64_t id, const std::string& name, const nlohmann::json& extra = nlohmann::json::object())
{
    nlohmann::json library = {{"id", id}, {"name", name}};
    // A key in extra that is already present replaces the value set above, so a caller could
    // override the inner id or name without touching the outer ones.
    library.update(extra);
    return nlohmann::json{{"id", id}, {"name", name}, {"library", library}}.dump();
}

class EditLibraryLoopbackTest : public LoggedInLoopbackTest {
protected:
    EditLibraryLoopbackTest()
    {
        // The two libraries differ on purpose: 77 is owned and carries no forced sync flag, while
        // 78 has the flag set but is not owned. The forced sync test depends on exactly this pair.
        browse.setListing("LibrariesAll",
                          {editorBrowseLibrary(77, "Legal", {{"thisUserIsOwner", true}}),
                           editorBrowseLibrary(78, "Board", {{"thisUserCanSetForcedSync", true}, {"thisUserIsOwner", false}})});
        browse.setListing("Library/77", {BrowseModel::document(502, "Lease.pdf", 10), BrowseModel::document(503, "Deed.pdf", 20)});
        // Document 501 is listed only under folder 7001, not in library 77, so tests can add it as
        // a new member.
        browse.setListing("ChannelNode/7001", {BrowseModel::document(501, "Will.pdf", 30)});
        browse.setListing("SourceLocations", {BrowseModel::folder(7001, "Projects")});
    }

    // Tests wrap this in ASSERT_NO_FATAL_FAILURE because a fatal assertion in a helper leaves only
    // the helper; without the wrapper the test would carry on with a null source.
    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // Has to be in the makers before the store is opened. It hands out the fixture's own fake,
        // so a test can read afterwards which calls were recorded.
        makers.nodeDataFactory = [this](const DataStorePtr&) { return nodeData; };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        source = boost::dynamic_pointer_cast<BrowseSourceImpl>(store->getBrowseSource());
        ASSERT_TRUE(source);
        // Each parent is asked for repeatedly until its children are there. The tests then look up
        // 77, 78, 501 and 7001 directly with getNode, without waiting again.
        for (const NodeIDPtr& id : {BrowseSource::getBrowseAllLibsID().clone(), NodeID::make(NodeClasses::BrowseLibrary, 77),
                                    BrowseSource::getBrowseSourceLocationsID().clone(), editorBrowseChannelNode(7001)}) {
            ASSERT_TRUE(pumpMainLoopUntil([&] { return source->listChildrenFor(*id) != nullptr; }, 30s)) << *id;
        }
    }

    NodePtr libraryNode(NodeID::value_t id) const { return source->getNode(*NodeID::make(NodeClasses::BrowseLibrary, id)); }

    EditLibraryViewModelPtr editor(NodeID::value_t libraryId)
    {
        const NodePtr node = libraryNode(libraryId);
        EXPECT_TRUE(node);
        // The library node is passed both as the action node and as the node after it; tests with
        // a plain document pass its folder or null there. The model is watched only once built, so
        // signals from its construction are not recorded.
        const EditLibraryViewModelPtr model = EditLibraryViewModel::newEditLibraryViewModel(session, node, node);
        outcomes.watch(*model);
        return model;
    }

    // Waits for the event line to have arrived that often.
    bool waitFor(const std::string& event, std::size_t times = 1)
    {
        // Satisfied by at least that many matches since the test began, so a wait for a repeated
        // event has to pass the running total. Pumping the main loop also lets the UI thread
        // signals through.
        return pumpMainLoopUntil([&] { return outcomes.count(event) >= times; }, 30s);
    }

    nlohmann::json lastSaveBody() const
    {
        const auto sent = requestsTo("POST", DeviceLibrariesModel::SaveLibraryPath);
        // With no save sent yet this is a null JSON value, so callers wait for an outcome of the
        // save first.
        return sent.empty() ? nlohmann::json() : nlohmann::json::parse(sent.back().body);
    }

    CoreLogCapture log;
    EditOutcomes outcomes;
    BrowseModel browse{server, model};
    DeviceLibrariesModel libraryModel{server, model};
    LibrarySizeModel sizes{server, model};
    boost::shared_ptr<FakeNodeDataFactory> nodeData = boost::make_shared<FakeNodeDataFactory>();
    BrowseSourceImplPtr source;
};

} // namespace

TEST_F(EditLibraryLoopbackTest, ChangedMembersAreSavedAsChangesFrom330AndAsTheWholeListBefore)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The versions sit on either side of the switch: 3.3.0 sends only the differences, 3.2.9 the
    // complete member list. The absent keys make sure that neither form carries the other's fields
    // as well.
    const struct {
        const char* version;
        nlohmann::json expected;
        std::vector<const char*> absent;
    } cases[] = {
        {"3.3.0",
         {{"libraryChannelNodeAdds", {{{"channelNodeId", 501}}}}, {"libraryChannelNodeDeletes", {{{"channelNodeId", 502}}}}},
         {"libraryChannelNodes"}},
        {"3.2.9",
         {{"libraryChannelNodes", {{{"channelNodeId", 501}}, {{"channelNodeId", 503}}}}},
         {"libraryChannelNodeAdds", "libraryChannelNodeDeletes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        config->setServerVersion(c.version);
        // A new model for each round, starting again from the listing's two members, 502 and 503.
        // The edits of the first round don't carry over.
        const EditLibraryViewModelPtr model = editor(77);
        ASSERT_TRUE(model->isEditingExistingLibrary());
        EXPECT_TRUE(model->isEditable());
        EXPECT_EQ(model->getLibrary()->getName(), "Legal");
        ASSERT_EQ(model->getLibraryContents()->size(), 2u);

        // The added node goes to the front: 502, 503 becomes 501, 502, 503. Index 1 is then 502,
        // and removing it leaves 501, 503. That is one add and one delete against the original
        // list.
        model->addLibraryChannelNode(editorBrowseChannelNode(501));
        ASSERT_EQ(model->getLibraryContents()->size(), 3u);
        model->removeLibraryChannelNode(1);
        const NodeIDListPtr contents = model->getLibraryContents();
        ASSERT_EQ(contents->size(), 2u);
        EXPECT_EQ(*(*contents)[0], *editorBrowseChannelNode(501));
        EXPECT_EQ(*(*contents)[1], *editorBrowseChannelNode(503));

        // Both rounds produce the same event line, so the count is taken before saving. The second
        // round starts at 1 and waits for 2; waiting for a single match would be met by the first
        // round's event.
        const std::size_t saved = outcomes.count("SaveLibrarySuccess 901");
        model->saveLibrary();
        ASSERT_TRUE(waitFor("SaveLibrarySuccess 901", saved + 1));
        // The 901 in the success line is not the id of the edited library; the request itself must
        // still name 77.
        const nlohmann::json body = lastSaveBody();
        EXPECT_EQ(body["id"], 77);
        EXPECT_EQ(body["name"], "Legal");
        for (const auto& [key, value] : c.expected.items()) {
            EXPECT_EQ(body[key], value) << key;
        }
        for (const char* key : c.absent) {
            EXPECT_FALSE(body.contains(key)) << key;
        }
    }
}

TEST_F(EditLibraryLoopbackTest, ANewLibrarySavesWithoutMembersOnceAndTellsTheOutcomes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const EditLibraryViewModelPtr created = EditLibraryViewModel::newCreateLibraryViewModel(session);
    outcomes.watch(*created);
    EXPECT_FALSE(created->isEditingExistingLibrary());
    EXPECT_TRUE(created->isEditable());
    created->getLibrary()->setName("New");

    // The second call comes while the first save is still unanswered and must not produce another
    // request.
    created->saveLibrary();
    created->saveLibrary();
    ASSERT_TRUE(waitFor("SaveLibrarySuccess 901"));
    ASSERT_TRUE(waitFor("SyncRequested"));
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            const auto signals = outcomes.signals();
            return std::find(signals.begin(), signals.end(), "saveLibrarySucceeded 901") != signals.end();
        },
        30s));
    // The queues are drained before counting, so that a second request still on its way would be
    // seen.
    EXPECT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(requestsTo("POST", DeviceLibrariesModel::SaveLibraryPath).size(), 1u) << "the second save waited";
    EXPECT_EQ(outcomes.count("SyncRequested"), 1u);
    // The comparison covers the whole body: a new library sends neither an id nor any of the
    // member lists.
    EXPECT_EQ(lastSaveBody(), (nlohmann::json{{"name", "New"}}));

    // The server refuses; then answers without a body.
    libraryModel.setSaveLibraryAnswer(R"({"succeeded": false, "message": "quota"})");
    // The earlier save has reported its outcome, so the same model may send again. This answer
    // refuses in its body, and the message there becomes the detail of the failure line.
    created->saveLibrary();
    ASSERT_TRUE(waitFor("SaveLibraryFailure quota"));
    libraryModel.setSaveLibraryAnswer("");
    // An empty answer counts as success, but there is no id to read, hence the 0 in the line.
    created->saveLibrary();
    ASSERT_TRUE(waitFor("SaveLibrarySuccess 0"));
    libraryModel.scriptStatuses(DeviceLibrariesModel::SaveLibraryPath, {500});
    created->saveLibrary();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            const auto events = outcomes.events();
            // The text for a bare status 500 is not pinned down. Any failure line will do except
            // the quota one, which is already in the list from the earlier refusal.
            return std::any_of(events.begin(), events.end(),
                               [](const std::string& line) { return line.rfind("SaveLibraryFailure ", 0) == 0 && line != "SaveLibraryFailure quota"; });
        },
        30s));
    // One for the save answered with 901 and one for the save answered without a body. The two
    // failed saves request no sync.
    EXPECT_EQ(outcomes.count("SyncRequested"), 2u);
    EXPECT_FALSE(outcomes.wrongThread());
}

TEST_F(EditLibraryLoopbackTest, ADeleteAnswered404GivesTheOutdatedServerText)
{
    ASSERT_NO_FATAL_FAILURE(start());
    libraryModel.setDeleteUnknown(true);
    const EditLibraryViewModelPtr model = editor(77);
    model->deleteLibrary();
    const std::string text =
        "You are using an outdated version of VelmorDocs Server. Use the web interface to remove libraries.";
    ASSERT_TRUE(waitFor("DeleteLibraryFailure " + text));
    // Deleting goes out as a GET with the library's id in the path, so it has to be looked for
    // among the GET requests.
    EXPECT_EQ(requestsTo("GET", "/device/devicelibraries/deletelibrary/77").size(), 1u);
    // The signal arrives separately from the bus event, on the UI thread, so having seen the event
    // doesn't mean the signal has been recorded.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !outcomes.signals().empty(); }, 30s));
    EXPECT_EQ(outcomes.signals().back(), "deleteLibraryFailed " + text);

    // The same model is used again: a failed delete must not block a later one.
    libraryModel.setDeleteUnknown(false);
    model->deleteLibrary();
    ASSERT_TRUE(waitFor("DeleteLibrarySuccess"));
    ASSERT_TRUE(waitFor("SyncRequested"));
}

TEST_F(EditLibraryLoopbackTest, TheActionNodesSizeIsShownOrTheUnknownSizeText)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // 5242880 is 5 * 1024 * 1024, which is why the text expected below is "5.0 MB".
    sizes.setAnswer(501, R"({"size": 5242880})");
    const NodePtr document = source->getNode(*editorBrowseChannelNode(501));
    ASSERT_TRUE(document);
    const EditLibraryViewModelPtr model = EditLibraryViewModel::newEditLibraryViewModel(session, document, NodePtr());
    EXPECT_FALSE(model->isEditingExistingLibrary());
    // Nothing has asked for the size explicitly; creating the model with an action node sends the
    // request, and exactly one is expected below.
    ASSERT_TRUE(waitFor("NodeSizeChanged"));
    EXPECT_EQ(model->getNodeSize(), "5.0 MB");
    EXPECT_TRUE(model->hasNodeSizeValue());
    EXPECT_EQ(model->getNodeSizeValueNonOpt(), 5242880);
    EXPECT_EQ(requestsTo("GET", "/device/ChannelNodeSize/501").size(), 1u);
    // The new library starts with the node.
    ASSERT_EQ(model->getLibraryContents()->size(), 1u);

    // The server unreachable: the text says so, the value stays.
    server.stopListening();
    model->requestNodeSize();
    // The second event overall. The server may listen again only after it has arrived, or the
    // request could still succeed and the unknown size text would not appear.
    ASSERT_TRUE(waitFor("NodeSizeChanged", 2));
    server.resumeListening();
    // Text and value part ways here: the text reflects the failed request, while the number from
    // the earlier answer is kept.
    EXPECT_EQ(model->getNodeSize(), "an unknown size");
    EXPECT_EQ(model->getNodeSizeValueNonOpt(), 5242880);

    // A node the server has no size for (404): no value at all.
    const EditLibraryViewModelPtr unsized =
        EditLibraryViewModel::newEditLibraryViewModel(session, source->getNode(*editorBrowseChannelNode(7001)), NodePtr());
    // No size was set for 7001. This is a new model, so there is no earlier value to fall back on,
    // unlike after the failed request above.
    ASSERT_TRUE(waitFor("NodeSizeChanged", 3));
    EXPECT_EQ(unsized->getNodeSize(), "an unknown size");
    EXPECT_FALSE(unsized->hasNodeSizeValue());
}

TEST_F(EditLibraryLoopbackTest, AnIndexOutsideTheListChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const EditLibraryViewModelPtr model = editor(77);
    // Called before this model's contents were first read. Even index 0 removes nothing at that
    // point: the list read next still has both members.
    model->removeLibraryChannelNode(0);
    const NodeIDListPtr before = model->getLibraryContents();
    ASSERT_EQ(before->size(), 2u);
    // The valid indexes are 0 and 1, so these are the nearest values outside either end.
    for (const int index : {-1, 2}) {
        model->removeLibraryChannelNode(index);
        EXPECT_EQ(model->getLibraryContents()->size(), 2u) << index;
    }
    // An invalidation of another node changes nothing either.
    Node::sendNodeIDInvalidatedChildren(editorBrowseChannelNode(7001));
    // Drained first, so that an event still queued would be counted. The zero covers the ignored
    // removals as well as the foreign invalidation.
    EXPECT_TRUE(drainNamedQueues(30s));
    EXPECT_EQ(outcomes.count("LibraryContentsUpdated"), 0u);

    // The counterpart that gives the zero above its meaning: the same call with the model's own
    // library does raise the event.
    Node::sendNodeIDInvalidatedChildren(NodeID::make(NodeClasses::BrowseLibrary, 77));
    ASSERT_TRUE(waitFor("LibraryContentsUpdated"));
}

TEST_F(EditLibraryLoopbackTest, AddingTheActionNodeCopiesItsDataAsksTheServerAndInvalidatesTheParent)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodePtr document = source->getNode(*editorBrowseChannelNode(501));
    const NodePtr folder = source->getNode(*editorBrowseChannelNode(7001));
    ASSERT_TRUE(document && folder);
    const EditLibraryViewModelPtr model = EditLibraryViewModel::newEditLibraryViewModel(session, document, folder);
    outcomes.watch(*model);
    // Atomic because the slot runs on whichever thread sends the invalidation. It is declared
    // before the scoped connection, so the slot is disconnected before the counter goes out of
    // scope.
    std::atomic<int> parentInvalidations{0};
    const boost::signals2::scoped_connection invalidated = Node::nodeInvalidatedChildren.connect(
        [&](NodeIDPtr id) { parentInvalidations += (id && *id == *editorBrowseChannelNode(7001)) ? 1 : 0; });

    model->addActionNodeToLibrary(libraryNode(77));
    ASSERT_TRUE(waitFor("AddNodeToLibrarySuccess"));
    ASSERT_TRUE(waitFor("SyncRequested"));
    EXPECT_EQ(parentInvalidations.load(), 1);
    // Both ids carry the number 501 but differ in class: the data held for the browse node is also
    // to be used for the plain channel node.
    const auto recorded = nodeData->recorded();
    EXPECT_NE(std::find(recorded.begin(), recorded.end(),
                        "overwriteChannelNodeDataForNode(ChannelNode-501, BrowseChannelNode-501)"),
              recorded.end());
    const auto sent = requestsTo("POST", DeviceLibrariesModel::AddNodeToLibraryPath);
    ASSERT_EQ(sent.size(), 1u);
    // The request names the document by its number alone; the browse class of the node is not
    // sent.
    EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"libraryId", 77}, {"channelNodeId", 501}}));

    libraryModel.scriptStatuses(DeviceLibrariesModel::AddNodeToLibraryPath, {500}, "Library is full");
    model->addActionNodeToLibrary(libraryNode(77));
    std::string failure;
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            // Takes any failure line rather than the exact one, so that a wrong message shows up
            // in the comparison below instead of as a timeout.
            for (const std::string& line : outcomes.events()) {
                if (line.rfind("AddNodeToLibraryFailure", 0) == 0) {
                    failure = line;
                }
            }
            return !failure.empty();
        },
        30s));
    // Longer than the label and its blank means that a message followed; an empty one would give
    // equal lengths.
    EXPECT_GT(failure.size(), std::string("AddNodeToLibraryFailure ").size()) << "the request's message";
    EXPECT_EQ(failure, "AddNodeToLibraryFailure Library is full");

    // Without an action node: only the error line.
    const EditLibraryViewModelPtr empty = EditLibraryViewModel::newCreateLibraryViewModel(session);
    empty->addActionNodeToLibrary(libraryNode(77));
    // Checked without waiting, so the error must be logged before the call returns.
    EXPECT_EQ(log.matching("called addActioNodeToLibrary without setting actionNode").size(), 1u);
}

TEST_F(EditLibraryLoopbackTest, TheServersForcedSyncFlagDecidesEvenForAnAdministrator)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Saved before the models below are created. The administrator role is what could grant the
    // right, so a false result for 78 shows that the role does not override the server's data.
    config->saveSecurityPolicy(
        SecurityPolicy::make(JsonWrapper::make(std::string(
            R"({"ServerPolicy": true, "allowCachedCredentials": true, "allowWebsockets": false, )"
            R"("allowDeviceEncryption": true, "extendedConfiguration": {"roles": ["Administrator"]}})"))),
        "");
    // The flag is true for 78 but the user is not its owner, and that is enough to refuse.
    EXPECT_FALSE(editor(78)->getCanEditForcedSync()) << "not the owner";
    EXPECT_TRUE(editor(77)->getCanEditForcedSync()) << "no flag: the administrator may";
    EXPECT_TRUE(EditLibraryViewModel::newCreateLibraryViewModel(session)->getCanEditForcedSync());
    EXPECT_FALSE(EditLibraryViewModel().getCanEditForcedSync()) << "no server";
}

TEST_F(EditLibraryLoopbackTest, EventsAboutOneLibraryShareItsObjectHash)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const EditLibraryViewModelPtr model = editor(77);
    model->addLibraryChannelNode(editorBrowseChannelNode(501));
    model->saveLibrary();
    ASSERT_TRUE(waitFor("SaveLibrarySuccess 901"));
    // Adding the member and saving both lead to events about the library, so after the two waits
    // there is more than one hash to compare.
    ASSERT_TRUE(waitFor("LibraryContentsUpdated"));
    boost::optional<std::uint64_t> first;
    for (const EventPtr& event : outcomes.raw()) {
        // Sync requests are recorded too but are not about a library; the cast gives null for them
        // and they are skipped.
        const auto edit = boost::dynamic_pointer_cast<EditLibraryEvents::EditLibraryEvent>(event);
        if (!edit) {
            continue;
        }
        EXPECT_EQ(edit->getLibrary(), model->getLibrary());
        ASSERT_TRUE(edit->getObjectHash());
        // Keeps the hash of the first library event; the later ones are compared with it, and
        // after the loop it is compared with the library's own hash code.
        first = first ? first : edit->getObjectHash();
        EXPECT_EQ(edit->getObjectHash(), first);
    }
    EXPECT_EQ(*first, model->getLibrary()->getHashCode());
    EXPECT_FALSE(outcomes.wrongThread());
}
