// Form instance, submenu and factory items over a login to the loopback
// server: the real forms source, node index and encrypted store behind the
// bridge's wrappers, the assignment and audit endpoints of the server, and
// the real alert manager's boxes answered by a click.

#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/FormSubmenu.h"
#include "Pontrel/ModelExtensions/Forms/LocationData.h"
#include "Pontrel/ModelExtensions/Forms/tests/BoxAnswers.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Localised.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/FormAssignmentModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Async/MainRunLoop.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Pontrel::FormInstance;
using Pontrel::FormLibrary;
constexpr std::chrono::seconds InstancePatience{20};

std::shared_ptr<Pontrel::NodeID> wrapped(const NodeIDPtr& id)
{
    return std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(id));
}

// How a promise of text settled, read once it has.
struct Outcome {
    std::optional<std::string> value;
    std::optional<std::string> error;
};

Outcome outcomeOf(const Halvik::PromisePtr<std::string>& promise)
{
    Outcome outcome;
    if (promise->fulfilled()) {
        outcome.value = promise->value();
    } else if (promise->rejected()) {
        try {
            std::rethrow_exception(promise->error());
        } catch (const Halvik::BaseError& error) {
            outcome.error = error.Message().value_or("(no message)");
        } catch (...) {
            outcome.error = "(not a base error)";
        }
    }
    return outcome;
}

using PontrelFormsTest::BoxAnswers;

class FormInstanceLoopbackTest : public VelmorTest::FormsSourceLoopbackTest {
protected:
    FormInstanceLoopbackTest()
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        log = std::make_unique<VelmorTest::HalvikLogCapture>();
    }

    ~FormInstanceLoopbackTest() override
    {
        Pontrel::NodeItem::setNodeItemFactory(nullptr);
        app.setServer({});
        log.reset();
    }

    void startBridge()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        // The login's session is the application's server, as after a
        // sign-in.
        app.setServer(session);
        // After the services object installed its log routing; the first
        // capture restores what it replaced before the next one starts.
        log.reset();
        log = std::make_unique<VelmorTest::HalvikLogCapture>();
    }

    // A form library record with this forms configuration, fetched.
    std::shared_ptr<FormLibrary> libraryItem(std::int64_t id, const nlohmann::json& configuration = nlohmann::json::object())
    {
        serveFormLibrary(id, {}, configuration);
        fetchLibraries();
        return Pontrel::NodeItem::construct<FormLibrary>(wrapped(library(id)), nullptr);
    }

    // An instance node as a sync indexes it, with these extra node fields.
    std::shared_ptr<FormInstance> instanceItem(std::int64_t value, const nlohmann::json& metadata,
                                               const std::shared_ptr<FormLibrary>& form,
                                               const nlohmann::json& onNode = nlohmann::json::object())
    {
        nlohmann::json json{{"name", "Form " + std::to_string(value)}, {"nodeType", "FILE"}, {"syncTime", 5},
                            {"metadata", metadata}};
        if (onNode.is_object()) {
            json.update(onNode);
        }
        store->getNodeIndex()->writeNode(boost::make_shared<Node>(*NodeID::makeFormInstanceNodeID(value),
                                                                  JsonWrapper(json.dump()), store->getServer()),
                                         NodeIndex::NoMetadataMerge(), true);
        return Pontrel::NodeItem::construct<FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(value)), form, form);
    }

    // The server's policy, which allows audit logging, as the session
    // keeps it after a policy fetch.
    void keepServerPolicy()
    {
        store->getServer()->getConfig()->saveSecurityPolicy(
            SecurityPolicy::make(JsonWrapper::make(serverPolicy.policyJson())), "");
        ASSERT_TRUE(session->getSecurityPolicy()->getAllowAuditLogging());
    }

    std::size_t logged(const std::string& text) const { return log->matching(text).size(); }

    // Sends the audit queue until the server holds an entry with a text
    // containing each part; the entries it holds then.
    std::vector<nlohmann::json> auditEntriesWith(const std::vector<std::string>& parts)
    {
        const AuditLogQueuePtr queue = store->getAuditLogQueue();
        std::vector<nlohmann::json> entries;
        const auto holdsAll = [&] {
            entries.clear();
            for (const std::string& text : audit.entries()) {
                entries.push_back(nlohmann::json::parse(text));
            }
            for (const std::string& part : parts) {
                const bool found = std::any_of(entries.begin(), entries.end(), [&](const nlohmann::json& entry) {
                    return entry.value("actionMessage", "").find(part) != std::string::npos;
                });
                if (!found) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                queue->cycleLog();
                queue->sendQueue();
                return holdsAll();
            },
            InstancePatience));
        return entries;
    }

    std::unique_ptr<VelmorTest::HalvikLogCapture> log;
    VelmorTest::AuditLogModel audit{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
    VelmorTest::FormAssignmentModel assignments{server, model};
};

} // namespace

TEST_F(FormInstanceLoopbackTest, DisplayTextsAndIconFollowTheMetadataAndTheNode)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(40);
    struct Row {
        const char* name;
        nlohmann::json metadata;
        nlohmann::json onNode;
        std::string displayName;
        std::string supplementaryStart;
        std::string icon;
    };
    const std::vector<Row> rows{
        {"empty title, no description, time 0", {{"title", ""}}, {{"binaryLastModifiedTime", 0}}, "Form 501", "", "Form"},
        {"title and description", {{"title", "Site visit"}, {"description", "Roof"}}, {}, "Site visit", "Roof", "Form"},
        {"modified time", {{"title", "Audit"}}, {{"binaryLastModifiedTime", 1600000000000LL}}, "Audit", "Modified ",
         "Form"},
        {"script object as parent", {{"parent", "[object Object]"}}, {}, "Form 504", "", "Form"},
        {"linked parent", {{"parent", "a1b2"}}, {}, "Form 505", "", "Child Form"},
    };
    std::int64_t value = 501;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto instance = instanceItem(value++, row.metadata, form, row.onNode);
        EXPECT_EQ(instance->displayName(), row.displayName);
        const std::string text = instance->supplementaryText();
        if (row.supplementaryStart.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(text.rfind(row.supplementaryStart, 0), 0u) << text;
            EXPECT_GT(text.size(), row.supplementaryStart.size() - 1) << text;
        }
        EXPECT_EQ(instance->icon(), row.icon);
        EXPECT_EQ(instance->isChildLinkedFormInstance(), row.icon == "Child Form");
    }
}

TEST_F(FormInstanceLoopbackTest, NeedsSyncByStateLibraryAndServerIdentity)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto keepsDrafts = libraryItem(41);
    const auto syncsDrafts = libraryItem(42, {{"syncDrafts", true}});
    struct Row {
        const char* name;
        std::int64_t value;
        const char* state;
        std::shared_ptr<FormLibrary> form;
        bool needsSync;
    };
    for (const Row& row : {Row{"local draft, drafts stay", -601, "draft", keepsDrafts, false},
                           Row{"local submission", -602, "submitted", keepsDrafts, true},
                           Row{"local new form", -603, "new", syncsDrafts, false},
                           Row{"local draft, drafts sync", -604, "draft", syncsDrafts, true},
                           Row{"server submission", 605, "submitted", keepsDrafts, false},
                           Row{"no state, local", -606, nullptr, keepsDrafts, true}}) {
        SCOPED_TRACE(row.name);
        nlohmann::json metadata = nlohmann::json::object();
        if (row.state) {
            metadata["state"] = row.state;
        }
        const auto instance = instanceItem(row.value, metadata, row.form);
        EXPECT_EQ(instance->nodeNeedsSync(), row.needsSync);
        EXPECT_EQ(instance->isNewOrDraft(), row.state && (std::string(row.state) == "new" || std::string(row.state) == "draft"));
        EXPECT_EQ(instance->isSubmittable(), instance->isNewOrDraft());
    }
}

TEST_F(FormInstanceLoopbackTest, WithoutADataStoreLoadingSavingAndMetadataTakeTheirUnavailablePaths)
{
    // No login: the bridge finds no data store.
    const auto form = Pontrel::NodeItem::construct<FormLibrary>(wrapped(library(43)), nullptr);
    const auto instance
        = Pontrel::NodeItem::construct<FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(701)), form, form);

    const auto data = instance->loadData();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !data->pending(); }));
    EXPECT_EQ(outcomeOf(data).error, "Unexpected error loading data");

    std::mutex mutex;
    std::optional<Pontrel::DataOrError> loaded;
    bool onMain = false;
    instance->load([&](const Pontrel::DataOrError&, const Pontrel::DataOrError& result) {
        std::lock_guard<std::mutex> hold(mutex);
        loaded = result;
        onMain = Halvik::MainRunLoop::isMainThread();
    });
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
        std::lock_guard<std::mutex> hold(mutex);
        return loaded.has_value();
    }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(loaded->error, "Error loading form instance from data store");
    EXPECT_EQ(loaded->data, "");

    const auto saved = instance->save("{\"a\":1}");
    EXPECT_FALSE(saved->pending()) << "settled on return";
    EXPECT_EQ(outcomeOf(saved).error, "Server unavailable");
    EXPECT_EQ(instance->getMetadataJSON(), "");
    EXPECT_FALSE(instance->isWritable());
    EXPECT_FALSE(instance->state());
}

TEST_F(FormInstanceLoopbackTest, SaveIsSettledOnReturnAndLoadDataReadsWhatWasSaved)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(44);
    const auto instance = instanceItem(-801, {{"state", "draft"}, {"uuid", "u-801"}}, form);
    const auto saved = instance->save("{\"answer\":42}");
    EXPECT_FALSE(saved->pending()) << "settled on return";
    EXPECT_EQ(outcomeOf(saved).value, "{\"answer\":42}");
    const auto data = instance->loadData();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !data->pending(); }, InstancePatience));
    EXPECT_EQ(outcomeOf(data).value, "{\"answer\":42}");
    EXPECT_EQ(instance->uuid(), "u-801");
    EXPECT_TRUE(instance->isWritable());
}

TEST_F(FormInstanceLoopbackTest, AFailedSubmissionOfASubmittedFormPromptsUntilTheUserChoosesLater)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // No submission folder: every submission fails in the core.
    const auto form = libraryItem(45);
    const auto submitted = instanceItem(-901, {{"state", "submitted"}}, form);
    {
        // Try Again, then Resubmit Later.
        BoxAnswers answers({1, 0});
        EXPECT_FALSE(submitted->submit("{\"n\":1}"));
        EXPECT_EQ(submitted->submitData, "{\"n\":1}");
        ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return answers.titles.size() == 2; }, InstancePatience));
        ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(answers.titles, (std::vector<std::string>{"Submit Error", "Submit Error"}));
        EXPECT_EQ(logged("Re-trying failed submission of form data"), 1u);
        EXPECT_EQ(logged("Unexpected error submitting form"), 2u);
        EXPECT_EQ(submitted->submitData, "{\"n\":1}") << "kept after the retry failed too";
    }

    const auto draft = instanceItem(-902, {{"state", "draft"}}, form);
    BoxAnswers none({});
    EXPECT_FALSE(draft->submit("{\"n\":2}"));
    EXPECT_EQ(draft->submitData, "{\"n\":2}");
    // A prompt is posted to main; an open box would hold this later task.
    std::atomic<bool> passed{false};
    Halvik::runOnMain([&] { passed = QApplication::activeModalWidget() == nullptr; });
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return passed.load(); }));
    EXPECT_TRUE(none.titles.empty());
}

TEST(FormInstanceAuditTest, TheInstanceNumberIsSixDigitsOfTheValueModuloAMillion)
{
    struct Row {
        std::int64_t value;
        const char* number;
    };
    for (const Row& row : {Row{7, "000007"}, Row{2000123, "000123"}, Row{-999, "000999"}, Row{42, "000042"},
                           Row{1000042, "000042"}, Row{-1234567, "234567"}, Row{0, "000000"},
                           Row{std::numeric_limits<std::int64_t>::min(), "775808"}}) {
        EXPECT_EQ(FormInstance::auditNumber(row.value), row.number) << row.value;
    }
}

TEST(FormInstanceAuditTest, PlaceholdersTakeTheArgumentsInTheOrderTheyStand)
{
    struct Row {
        const char* text;
        std::vector<std::string> arguments;
        const char* filled;
    };
    for (const Row& row : {Row{"{1}: {0}", {"000007", "up-7.form"}, "000007: up-7.form"},
                           Row{"Form {0} reassigned from {1} to {2}", {"000007", "Unknown", "Ann"},
                               "Form 000007 reassigned from Unknown to Ann"},
                           Row{"{3} at 100% {9}", {"a", "b"}, "a at 100% b"},
                           Row{"{x} {10} {0}", {"a"}, "{x} {10} a"}}) {
        EXPECT_EQ(FormInstance::fillPlaceholders(row.text, row.arguments), row.filled) << row.text;
    }
}

TEST_F(FormInstanceLoopbackTest, AuditEntriesReachTheServerWithTheInstanceNumberInTheShippedTexts)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    for (const std::string& text :
         {Pontrel::LocalisedString::formInstance_audit_new_draft(), Pontrel::LocalisedString::formInstance_audit_discarded_draft(),
          Pontrel::LocalisedString::formInstance_audit_opened_submission(),
          Pontrel::LocalisedString::formInstance_audit_submitted(), Pontrel::LocalisedString::formInstance_audit_reassigned()}) {
        EXPECT_NE(FormInstance::fillPlaceholders(text, {"000042", "B", "C"}).find("000042"), std::string::npos) << text;
    }
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    const auto form = libraryItem(46);
    const auto instance = instanceItem(2000007, {{"state", "submitted"}}, form);
    instance->newDraftAuditLog();
    instance->submittedAuditLog("up-7.form");
    instance->formAssignedAuditLog("Unknown", "Ann");
    const auto orphan
        = Pontrel::NodeItem::construct<FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(8)), nullptr, nullptr);
    orphan->newDraftAuditLog();
    const auto entries = auditEntriesWith({"Draft 000007 started", "Form 000007 submitted: up-7.form",
                                           "Form 000007 reassigned from Unknown to Ann"});
    std::vector<std::string> types;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.value("actionMessage", "").find("000008"), std::string::npos) << "no library, no entry";
        const std::string type = entry.value("actionType", "");
        if (type.rfind("form_", 0) == 0) {
            types.push_back(type);
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"form_new", "form_submit", "form_reassigned"}));
}

TEST_F(FormInstanceLoopbackTest, AssignmentGoesToTheRouteItsAssigneeNamesAndFailsOnAServerFault)
{
    // The server's forms controller comes with the forms edition.
    const VelmorTest::FakeDeviceInfo edition("Debian GNU/Linux", ServerModel::Product_VELMORFORMS);
    const auto syncs = boost::make_shared<SyncControllerRecorder>();
    syncControllerMaker = [syncs](const DataStorePtr&) { return syncs; };
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    const auto form = libraryItem(47);
    const auto instance = instanceItem(77, {{"state", "submitted"}}, form);

    const auto settle = [&](const Halvik::PromisePtr<std::string>& promise) {
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !promise->pending(); }, InstancePatience));
        return outcomeOf(promise);
    };
    const Outcome toMe = settle(instance->assignToUserOrGroup(std::nullopt, "Me"));
    EXPECT_EQ(toMe.value, "Me") << toMe.error.value_or("");
    const Outcome toAnn = settle(instance->assignToUserOrGroup(12, "Ann"));
    EXPECT_EQ(toAnn.value, "Ann") << toAnn.error.value_or("");
    const auto received = assignments.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].path, VelmorTest::FormAssignmentModel::ToCurrentUserPath);
    EXPECT_EQ(nlohmann::json::parse(received[0].body),
              nlohmann::json::parse(R"({"formInstanceId": 77, "assignmentType": "EDITOR"})"));
    EXPECT_EQ(received[1].path, VelmorTest::FormAssignmentModel::ToUserPath);
    EXPECT_EQ(nlohmann::json::parse(received[1].body)["assignee"]["id"], 12);
    EXPECT_EQ(syncs->count("syncRequested"), 2u);
    auditEntriesWith({"Form 000077 reassigned from Unknown to Me", "Form 000077 reassigned from Unknown to Ann"});

    for (const auto fault : {VelmorTest::RouteFault::ServerError, VelmorTest::RouteFault::CloseWithoutAnswer}) {
        assignments.setFault(fault);
        EXPECT_EQ(settle(instance->assignToUserOrGroup(12, "Bob")).error, "Assign request failed") << int(fault);
    }
    EXPECT_EQ(syncs->count("syncRequested"), 2u);
}

TEST_F(FormInstanceLoopbackTest, SubmenusAnswerFromTheirNodesStateAndTheFactoryMakesFormItemsOnlyWhenInstalled)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    serveFormLibrary(48, {}, nlohmann::json{{"alwaysStartBlank", true}});
    fetchLibraries();
    const auto libraryId = wrapped(library(48));

    // Not installed: plain items throughout.
    const auto plain = Pontrel::NodeItem::create(libraryId, nullptr);
    EXPECT_FALSE(std::dynamic_pointer_cast<FormLibrary>(plain));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !plain->children().empty(); }, InstancePatience));
    for (const auto& child : plain->children()) {
        EXPECT_FALSE(std::dynamic_pointer_cast<Pontrel::FormSubmenu>(child)) << child->title();
    }

    Pontrel::FormItemFactory::install();
    const auto item = std::dynamic_pointer_cast<FormLibrary>(Pontrel::NodeItem::create(libraryId, nullptr));
    ASSERT_TRUE(item);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !item->children().empty(); }, InstancePatience));
    std::map<std::string, std::shared_ptr<Pontrel::FormSubmenu>> byState;
    for (const auto& child : item->children()) {
        const auto submenu = std::dynamic_pointer_cast<Pontrel::FormSubmenu>(child);
        ASSERT_TRUE(submenu) << child->title();
        EXPECT_EQ(submenu->form(), item);
        byState[submenu->node()->getState()] = submenu;
    }
    ASSERT_TRUE(byState.count("draft")) << byState.size() << " submenus";
    EXPECT_EQ(byState["draft"]->icon(), "DraftForms");
    EXPECT_TRUE(byState["draft"]->shouldDisplayCount());
    EXPECT_TRUE(byState["draft"]->isVisible());
    ASSERT_TRUE(byState.count("new")) << byState.size() << " submenus";
    EXPECT_EQ(byState["new"]->icon(), "NewForm");
    EXPECT_FALSE(byState["new"]->shouldDisplayCount()) << "the library always starts blank";
    EXPECT_TRUE(byState["new"]->isVisible());

    // A submenu node whose parent chain has no library.
    const auto factory = std::make_shared<Pontrel::FormItemFactory>();
    EXPECT_FALSE(factory->createNodeItem(byState["draft"]->nodeID(), nullptr));
    EXPECT_EQ(logged("Trying to create a FormSubmenu without a form library"), 1u);
    EXPECT_FALSE(factory->createNodeItem(wrapped(NodeID::makeFormInstanceNodeID(5)), nullptr));
    EXPECT_EQ(logged("Trying to create a FormInstance without a form library"), 1u);

    // An instance below a submenu takes the submenu's library.
    const auto below = factory->createNodeItem(wrapped(NodeID::makeFormInstanceNodeID(6)), byState["draft"]);
    ASSERT_TRUE(std::dynamic_pointer_cast<FormInstance>(below));
    EXPECT_EQ(std::dynamic_pointer_cast<FormInstance>(below)->form(), item);
}

TEST_F(FormInstanceLoopbackTest, TheSameNodeIsTheSameItemOrABrowsedNodeOfTheSameValue)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(49);
    const auto instance = instanceItem(1201, {{"state", "submitted"}}, form);
    const auto again = instanceItem(1201, {{"state", "submitted"}}, form);
    const auto browsed = Pontrel::NodeItem::construct(wrapped(NodeID::make(NodeClasses::BrowseChannelNode, 1201)), nullptr);
    const auto channel = Pontrel::NodeItem::construct(wrapped(NodeID::makeChannelNodeID(1201)), nullptr);
    const auto otherBrowsed = Pontrel::NodeItem::construct(wrapped(NodeID::make(NodeClasses::BrowseChannelNode, 1202)), nullptr);
    EXPECT_TRUE(instance->representsTheSameNode(again));
    EXPECT_TRUE(instance->representsTheSameNode(browsed));
    EXPECT_FALSE(instance->representsTheSameNode(channel)) << "same value, not a browse identity";
    EXPECT_FALSE(instance->representsTheSameNode(otherBrowsed));
    EXPECT_FALSE(instance->representsTheSameNode(nullptr));
}

TEST_F(FormInstanceLoopbackTest, RemovingANewFormOfALibraryThatSyncsDraftsMovesItsDataOutLocally)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(50, {{"syncDrafts", true}});
    const auto instance = instanceItem(-1301, {{"state", "new"}}, form);
    ASSERT_EQ(outcomeOf(instance->save("{\"kept\":1}")).value, "{\"kept\":1}");
    instance->remove();
    EXPECT_EQ(logged("Unexpected removing data"), 0u);
    const auto data = instance->loadData();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !data->pending(); }, InstancePatience));
    EXPECT_EQ(outcomeOf(data).error, "Unexpected error loading data") << "the data left the live forms folders";
}

TEST_F(FormInstanceLoopbackTest, TasksShowWithTheirChildrenAndNewFormsOnlyWhereTheConfigurationIsWritable)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    setLoginName("Field.Clerk");
    serveFormLibrary(81, {}, nlohmann::json{{"readonly", true}});
    serveFormLibrary(82, {}, nlohmann::json{{"readonly", false}});
    serveFormLibrary(83, {});
    fetchLibraries();
    // Two tasks of the user's in the first library; the others have none.
    for (const std::int64_t value : {1401, 1402}) {
        indexInstance(value, {{"formLibraryId", "81"}, {"requiresAction", "true"}, {"assignee", "Field.Clerk"}});
    }
    Pontrel::FormItemFactory::install();

    struct Row {
        std::int64_t library;
        bool newVisible;
        std::size_t tasks;
    };
    for (const Row& row : {Row{81, false, 2}, Row{82, true, 0}, Row{83, true, 0}}) {
        SCOPED_TRACE(row.library);
        const auto item
            = std::dynamic_pointer_cast<FormLibrary>(Pontrel::NodeItem::create(wrapped(library(row.library)), nullptr));
        ASSERT_TRUE(item);
        std::map<std::string, std::shared_ptr<Pontrel::FormSubmenu>> byState;
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                byState.clear();
                for (const auto& child : item->children()) {
                    if (const auto submenu = std::dynamic_pointer_cast<Pontrel::FormSubmenu>(child)) {
                        byState[submenu->node()->getState()] = submenu;
                    }
                }
                return byState.count("new") && byState.count("tasks");
            },
            InstancePatience));
        EXPECT_EQ(byState["new"]->isVisible(), row.newVisible);

        const auto tasks = byState["tasks"];
        EXPECT_EQ(tasks->icon(), "Tasks");
        EXPECT_TRUE(tasks->shouldDisplayCount());
        // Listed once the core has made the submenu's children.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                return tasks->children().size() == row.tasks && tasks->node()->hasGeneratedChildren()
                    && !tasks->isLoadingChildren();
            },
            InstancePatience))
            << tasks->children().size() << " tasks";
        ASSERT_TRUE(VelmorTest::drainNamedQueues());
        EXPECT_EQ(tasks->children().size(), row.tasks);
        EXPECT_EQ(tasks->isVisible(), row.tasks > 0);
        for (const auto& child : tasks->children()) {
            const auto task = std::dynamic_pointer_cast<FormInstance>(child);
            ASSERT_TRUE(task) << child->title();
            EXPECT_EQ(task->form(), item) << "the submenu's library";
        }
    }
}

TEST_F(FormInstanceLoopbackTest, AServerSearchHitTheDeviceKnowsIsThatFormInstanceWithItsRecordMadeFromItsNode)
{
    VelmorTest::BrowseModel browse{server, model};
    browse.setListing("Search", {VelmorTest::BrowseModel::document(1501, "Hit 1501", 3),
                                 VelmorTest::BrowseModel::document(1502, "Hit 1502", 3)});
    ASSERT_NO_FATAL_FAILURE(startBridge());
    serveFormLibrary(84, {}, nlohmann::json::object());
    fetchLibraries();
    indexInstance(1501, {{"formLibraryId", "84"}, {"title", "Inspection 1501"}, {"state", "submitted"}});
    // The index's notice of the new node has been handled.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    Pontrel::FormItemFactory::install();
    const auto item = std::dynamic_pointer_cast<FormLibrary>(Pontrel::NodeItem::create(wrapped(library(84)), nullptr));
    ASSERT_TRUE(item);
    // The forms source's record of the instance, read (which keeps it) and
    // changed on the device.
    const auto held
        = Pontrel::NodeItem::construct<FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(1501)), item, item);
    ASSERT_EQ(held->displayName(), "Inspection 1501");
    held->setMetadataProperty("title", "Edited 1501");
    ASSERT_EQ(held->displayName(), "Edited 1501");

    Pontrel::FormEngineSearchRequest request;
    request.setSearchTerm("inspection");
    const auto results = item->serverSearch(request);
    ASSERT_TRUE(results);
    std::map<std::int64_t, std::shared_ptr<FormInstance>> hits;
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] {
            hits.clear();
            for (const auto& child : results->children()) {
                if (const auto hit = std::dynamic_pointer_cast<FormInstance>(child)) {
                    hits[hit->nodeID()->getValue()] = hit;
                }
            }
            return hits.size() == 2;
        },
        InstancePatience))
        << results->children().size() << " hits";

    // The device's own instance, its record made afresh from its node.
    const auto known = hits[1501];
    EXPECT_TRUE(known->nodeID()->isFormInstance());
    EXPECT_EQ(known->form(), item);
    EXPECT_EQ(known->displayName(), "Inspection 1501");
    EXPECT_EQ(held->displayName(), "Inspection 1501") << "one record for the instance";
    EXPECT_TRUE(known->isSubmitted());

    // A hit the device does not hold stays the browsed node.
    const auto unknown = hits[1502];
    EXPECT_TRUE(unknown->nodeID()->isBrowseChannelNode());
    EXPECT_EQ(unknown->form(), item);
}

TEST_F(FormInstanceLoopbackTest, AnInstanceWithAnUploadDestinationNeedsSyncWhateverItsState)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto keepsDrafts = libraryItem(85);
    struct Row {
        const char* name;
        std::int64_t value;
        const char* state;
    };
    for (const Row& row : {Row{"server draft, drafts stay", 1601, "draft"}, Row{"local new form", -1602, "new"},
                           Row{"server submission", 1603, "submitted"}}) {
        SCOPED_TRACE(row.name);
        const auto instance = instanceItem(row.value, {{"state", row.state}}, keepsDrafts);
        ASSERT_FALSE(instance->nodeNeedsSync()) << "nothing to send yet";
        instance->subscribeToEvents();
        // As a submission or an upload action marks the node, once the
        // instance's record is in the index (whose write replaces the node
        // the factory hands out); the core's notice makes the item read it.
        ASSERT_TRUE(VelmorTest::drainNamedQueues());
        const NodePtr node = store->getNodeFactory()->getNode(NodeID::makeFormInstanceNodeID(row.value));
        ASSERT_TRUE(node);
        node->setUploadDestination(NodeID::makeChannelNodeID(310));
        Pontrel::getApp()->eventBus->nodePropertiesUpdated()->dispatch(
            Pontrel::NodePropertiesUpdated::make(instance->nodeID()));
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return instance->nodeNeedsSync(); }, InstancePatience));
    }
}

TEST_F(FormInstanceLoopbackTest, LocationsComeFromTheMetadataRecord)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(86);
    const nlohmann::json locations = nlohmann::json::array(
        {{{"type", "coordinate"}, {"coordinate", {{"latitude", 48.8584}, {"longitude", 2.2945}}}},
         {{"type", "circle"}, {"circle", {{"centre", {{"latitude", -1.5}, {"longitude", 3}}}, {"radius", 25}}},
          {"metadata", {{"label", "pump"}}}},
         {{"type", "circle"}}});
    const auto located = instanceItem(1701, {{"state", "draft"}, {"locations", locations}}, form);
    const Pontrel::LocationDataList list = located->getFormdataLocations();
    ASSERT_EQ(list.locations.size(), 2u) << "an item without its geometry is skipped";
    const auto point = std::dynamic_pointer_cast<Pontrel::Coordinate>(list.locations[0]->geometry);
    ASSERT_TRUE(point);
    EXPECT_DOUBLE_EQ(point->coordinate.latitude, 48.8584);
    EXPECT_DOUBLE_EQ(point->coordinate.longitude, 2.2945);
    const auto circle = std::dynamic_pointer_cast<Pontrel::Circle>(list.locations[1]->geometry);
    ASSERT_TRUE(circle);
    EXPECT_DOUBLE_EQ(circle->centre.latitude, -1.5);
    EXPECT_DOUBLE_EQ(circle->radius, 25);
    ASSERT_TRUE(list.locations[1]->metadata);
    EXPECT_EQ(list.locations[1]->metadata->at("label"), "pump");

    EXPECT_TRUE(instanceItem(1702, {{"state", "draft"}}, form)->getFormdataLocations().locations.empty());
    closeStore();
    EXPECT_TRUE(located->getFormdataLocations().locations.empty()) << "no data store";
}

TEST_F(FormInstanceLoopbackTest, RemovingANewFormDeletesNothingAtTheServerWhereASyncedDraftIsDeletedThere)
{
    VelmorTest::ServerActionModel actions{server, model};
    actions.addFolder(88, "Drafts", 0);
    actions.addDocument(1802, "Form 1802", 88);
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(87, {{"syncDrafts", true}});
    const auto fresh = instanceItem(-1801, {{"state", "new"}}, form);
    const auto synced = instanceItem(1802, {{"state", "draft"}}, form, {{"channelParent", 88}});
    const auto deletes = [&] {
        std::vector<std::string> bodies;
        for (const auto& request : server.requests()) {
            if (request.target == VelmorTest::ServerActionModel::PerformActionPath) {
                bodies.push_back(request.body);
            }
        }
        return bodies;
    };

    fresh->remove();
    synced->remove();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !actions.has(1802); }, InstancePatience));
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    const auto sent = deletes();
    ASSERT_EQ(sent.size(), 1u) << "the synced draft's delete only";
    EXPECT_NE(sent[0].find("1802"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[0].find("1801"), std::string::npos) << sent[0];
    EXPECT_EQ(logged("Unexpected removing data"), 0u);
}
