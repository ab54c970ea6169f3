// The form view model over a login to the loopback server: the real forms
// source, index and encrypted store behind the bridge's wrappers, form
// libraries and instances synced from the server, the assignment and audit
// endpoints, a recording script runner standing in for the engine page and
// a recording form view.

#include "Pontrel/ModelExtensions/Forms/FormViewModel.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineError.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineResults.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormViewModelLoopbackBase.h"
#include "Pontrel/ModelExtensions/Forms/tests/BoxAnswers.h"
#include "Pontrel/ModelExtensions/Forms/tests/RecordingJavascriptExecutor.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Ostrum/EventBus.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/Util/Geolocation.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/FormAssignmentModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Async/Subscriptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Pontrel::FormAnimationType;
using Pontrel::FormInstance;
using Pontrel::FormLibrary;
using Pontrel::FormViewModel;
using PontrelFormsTest::RecordingJavascriptExecutor;
// An upper limit for each wait: the pumps return as soon as their condition holds, so only a
// failing test takes this long.
constexpr std::chrono::seconds ViewModelPatience{20};

// The scripts are compared as whole strings, in count() for one, so these constants have to match
// what the model sends down to the spacing.
const std::string DataScript = "formEngine.serializeToString()";
const std::string MetadataScript = "JSON.stringify(formEngine.metadata)";
const std::string ReadOnlyScript = "(formEngine  === 'undefined') ? false : formEngine.readonly";
const std::string ModifiedScript = "formEngine.dataHasBeenModified";
const std::string ResetModifiedScript = "formEngine.resetDataHasBeenModified()";

std::optional<std::string> errorOf(const Halvik::ErrorValue& error)
{
    return Halvik::errorMessage(error);
}

// An empty result means only "not rejected", which is also true of a promise still pending, so
// settle it first where it may take time. A rejection without a text gives "(no message)" and so
// stays distinct from success.
template <class T>
std::optional<std::string> rejectionOf(const Halvik::PromisePtr<T>& promise)
{
    return promise->rejected() ? errorOf(promise->error()).value_or("(no message)") : std::optional<std::string>();
}

// The tests post engine events with post(), the model handles them, and what it sends back is read
// from the recorded scripts: replyTo() waits for an answer, count() counts a script. The engine
// and the view serve all models of a test, so their records accumulate and tests compare with a
// count taken beforehand.
class FormViewModelLoopbackTest : public PontrelFormsTest::FormViewModelLoopbackBase {
protected:
    // Lets go of the models while the engine, the view and the base's store and session still
    // exist.
    ~FormViewModelLoopbackTest() override { models.clear(); }

    // The list holds the model until the fixture goes. The engine bus's handlers do not keep it
    // alive, so a model used only as a temporary would otherwise be gone before its asynchronous
    // work is done.
    std::shared_ptr<FormViewModel> modelFor(const std::shared_ptr<FormInstance>& instance)
    {
        auto model = FormViewModel::make(instance, view, engine);
        models.push_back(model);
        return model;
    }

    // One engine event as the page posts it; a non-negative index asks for
    // an answer under that deferred.
    static void post(FormViewModel& model, const std::string& eventName, nlohmann::json data, int deferred = -1)
    {
        // The index travels inside the event's data under "result". With the default of -1 the key
        // is left out, and the model has no deferred to answer.
        if (deferred >= 0) {
            data["result"] = {{"deferredRegistrationIndex", deferred}};
        }
        model.formEngineEventBus->dispatchMessageFromFormEngine(
            Halvik::JsonObject{{"messageName", "event"}, {"eventName", eventName}, {"data", data}});
    }

    // The answer script for the deferred, once it was sent.
    std::string replyTo(int deferred)
    {
        // The comma after the number is part of the match: without it a search for deferred 1
        // would also accept the answer to 10 or 11.
        const std::string resolve = "VelmorForms.deferreds.resolve( " + std::to_string(deferred) + ", ";
        const std::string reject = "VelmorForms.deferreds.reject( " + std::to_string(deferred) + ", ";
        std::string found;
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                // The first match wins and earlier scripts stay in the list, so a test has to use
                // a new number for each request it expects an answer to. After a timeout the
                // result is an empty string and the test is marked as failed.
                for (const auto& script : engine->scripts()) {
                    if (script.rfind(resolve, 0) == 0 || script.rfind(reject, 0) == 0) {
                        found = script;
                        return true;
                    }
                }
                return false;
            },
            ViewModelPatience))
            << "no answer to " << deferred;
        return found;
    }

    // Puts the JSON in as it stands, so callers have to give the exact layout the model writes:
    // for deferred 1 and {} the result is "VelmorForms.deferreds.resolve( 1, {} )".
    static std::string resolved(int deferred, const std::string& json)
    {
        return "VelmorForms.deferreds.resolve( " + std::to_string(deferred) + ", " + json + " )";
    }
    // Unlike the JSON of resolved(), the error is plain text and becomes a script literal through
    // toJSString.
    static std::string rejected(int deferred, const std::string& error)
    {
        return "VelmorForms.deferreds.reject( " + std::to_string(deferred) + ", " + Pontrel::toJSString(error) + " )";
    }

    std::size_t count(const std::string& script) const
    {
        const auto scripts = engine->scripts();
        return std::count(scripts.begin(), scripts.end(), script);
    }

    // True for a resolved and for a rejected promise alike; it tells only that the outcome can now
    // be read.
    template <class T>
    static bool settles(const Halvik::PromisePtr<T>& promise)
    {
        return VelmorTest::pumpMainLoopUntil([&] { return !promise->pending(); }, ViewModelPatience);
    }

    template <class F>
    auto offMain(F&& work)
    {
        return PontrelFormsTest::offMain(std::forward<F>(work), ViewModelPatience);
    }

    std::shared_ptr<RecordingJavascriptExecutor> engine = std::make_shared<RecordingJavascriptExecutor>();
    std::vector<std::shared_ptr<FormViewModel>> models;
};

} // namespace

TEST_F(FormViewModelLoopbackTest, AnInstanceWithoutALibraryIsRefusedAndHandlersDoNotKeepTheModelAlive)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto orphan
        = Pontrel::NodeItem::construct<FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(1)), nullptr, nullptr);
    EXPECT_THROW(FormViewModel::make(orphan, view, engine), Pontrel::FormEngineError);

    const auto form = libraryItem(60);
    std::weak_ptr<FormViewModel> gone;
    std::shared_ptr<Pontrel::FormEngineEventBus> bus;
    {
        // Made directly and not through modelFor(), whose list would keep the model alive and
        // defeat the check. The bus is copied out so that it outlives its model.
        const auto model = FormViewModel::make(instanceItem(-2, {{"state", "draft"}}, form), view, engine);
        gone = model;
        bus = model->formEngineEventBus;
    }
    EXPECT_TRUE(gone.expired());
    // A script import after the model went still gets its answer.
    EXPECT_EQ(bus->dispatchMessageFromFormEngine(
                  Halvik::JsonObject{{"messageName", "loadResource"}, {"type", "importScript"}, {"filename", "a.js"}}),
              "Error loading script");
    // The two kinds of message differ once the model is gone: importScript still replies with an
    // error text, loadResource has no reply at all.
    EXPECT_EQ(bus->dispatchMessageFromFormEngine(
                  Halvik::JsonObject{{"messageName", "loadResource"}, {"type", "loadResource"}, {"filename", "a.js"}}),
              std::nullopt);
}

TEST_F(FormViewModelLoopbackTest, StartupHandsTheEngineElevenOptionsAndAFailedLoadIsReusedByTheNextStartup)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    setLoginName("field.clerk");
    const auto form = libraryItem(61, {{"syncDrafts", true}, {"alwaysStartBlank", false}});
    const auto instance = instanceItem(-3, {{"state", "draft"}, {"uuid", "u-3"}}, form);
    // The data has to be stored before the startup, because expectStartupOptions looks for exactly
    // this text among the options.
    ASSERT_FALSE(rejectionOf(instance->save("{\"a\":1}")));
    const auto model = modelFor(instance);
    // The schema is handed over as a promise already resolved, so this library needs no schema
    // document on the device.
    model->setSchema(Halvik::Promise<std::string>::make("{\"schema\":1}"));

    const auto started = model->startup(Pontrel::FormEngineRunMode::Normal());
    ASSERT_TRUE(settles(started));
    std::string startScript;
    for (const auto& script : engine->scripts()) {
        if (script.rfind("window['formEngine'] && formEngine.startup(", 0) == 0) {
            startScript = script;
        }
    }
    ASSERT_FALSE(startScript.empty());
    const std::string prefix = "window['formEngine'] && formEngine.startup(";
    // What remains between the prefix and the closing bracket is the JSON argument; the extra 1
    // taken from the length is that bracket.
    const auto options = nlohmann::json::parse(startScript.substr(prefix.size(), startScript.size() - prefix.size() - 1));
    expectStartupOptions(options, *form, *instance);
    EXPECT_EQ(options["appVersion"], Pontrel::ApplicationServices::instance()->getDeviceInfo()->getApplicationVersion());
    {
        // With the slot answering null there is no device info, and the version falls back to
        // 99999.9.9. The block limits how long the swap object lives.
        const PontrelTest::SlotSwap<decltype(Pontrel::slots().Application_getDeviceInfo)> noDevice(
            Pontrel::slots().Application_getDeviceInfo, [](void*) -> void* { return nullptr; });
        EXPECT_EQ(model->startupOptions("", "", "", Pontrel::FormEngineRunMode::Search())["appVersion"], "99999.9.9");
    }

    // An instance whose data was never stored.
    const auto unsaved = modelFor(instanceItem(-4, {{"state", "draft"}}, form));
    const auto first = unsaved->startup(Pontrel::FormEngineRunMode::Normal());
    ASSERT_TRUE(settles(first));
    // The promise itself is kept for the comparison below. A second load would fail with the same
    // text, so equal messages alone could not show that the first one was reused.
    const auto failedLoad = unsaved->data();
    const auto second = unsaved->startup(Pontrel::FormEngineRunMode::Normal());
    ASSERT_TRUE(settles(second));
    // Without this check the next comparison would also pass if neither startup had been rejected,
    // as two empty results are equal.
    ASSERT_TRUE(rejectionOf(first));
    EXPECT_EQ(rejectionOf(second), rejectionOf(first));
    EXPECT_EQ(unsaved->data(), failedLoad) << "the failed load is kept, not made again";
}

TEST_F(FormViewModelLoopbackTest, ResourceMessagesReplyFromTheLibraryOffTheMainThread)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(62, {}));
    ASSERT_NO_FATAL_FAILURE(downloadDocument(830, "window.helperLoaded = 7", "/Library folder/helpers.js"));
    const auto form = Pontrel::NodeItem::construct<FormLibrary>(wrapped(library(62)), nullptr);
    const auto model = modelFor(instanceItem(-5, {{"state", "draft"}}, form));

    // An empty optional as the reply means that the message gets none, while "" is a real reply
    // with empty text. An empty logLine means that the log is not checked for that row.
    struct Row {
        const char* name;
        Halvik::JsonObject message;
        std::optional<std::string> reply;
        std::string logLine;
    };
    // A null filename leaves the key out altogether, which gives the malformed message of the last
    // row.
    const auto message = [](const char* type, const char* filename) {
        Halvik::JsonObject json{{"messageName", "loadResource"}, {"type", type}};
        if (filename) {
            json["filename"] = filename;
        }
        return json;
    };
    // For a file that is found, importScript runs it in the engine and replies with empty text,
    // while loadResource replies with the content. For a missing file both reply with the error
    // text, but getResourceURL replies with an empty string.
    const std::vector<Row> rows{
        {"script", message("importScript", "helpers.js"), "", ""},
        {"missing script", message("importScript", "none.js"), "Could not find resource with filename: none.js", ""},
        {"resource", message("loadResource", "helpers.js"), "window.helperLoaded = 7", ""},
        {"missing resource", message("loadResource", "none.js"), "Could not find resource with filename: none.js", ""},
        {"unknown URL", message("getResourceURL", "none.js"), "", ""},
        {"other type", message("preload", "helpers.js"), std::nullopt, "Unknown loadResource type: preload"},
        {"no file name", message("importScript", nullptr), std::nullopt,
         "Could not find type and filename in loadResource message. JSON: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = offMain([&] { return model->formEngineEventBus->dispatchMessageFromFormEngine(row.message); });
        EXPECT_EQ(reply, row.reply);
        if (!row.logLine.empty()) {
            EXPECT_EQ(logged(row.logLine), 1u);
        }
    }
    // The log line carries the rejected message's JSON, so the type that came without a file name
    // can be found from the log.
    EXPECT_NE(log->matching("Could not find type and filename").at(0).message.find("\"type\":\"importScript\""), std::string::npos);
    // Three rows name helpers.js, but only importScript executes it. The model appends ";\n'';" to
    // the file's text, so the script as a whole evaluates to an empty string whatever the file's
    // last statement yields.
    EXPECT_EQ(count("window.helperLoaded = 7;\n'';"), 1u) << "the found script ran once, the missing one not at all";
    // Three rows ask for none.js, yet the warning is sent to the engine's log once.
    EXPECT_EQ(count("VelmorForms.log.warning('Could not find resource with filename: none.js')"), 1u);
    const auto url = offMain([&] {
        return model->formEngineEventBus->dispatchMessageFromFormEngine(message("getResourceURL", "helpers.js"));
    });
    ASSERT_TRUE(url);
    EXPECT_EQ(url->rfind("file://", 0), 0u) << *url;
}

TEST_F(FormViewModelLoopbackTest, SaveRequestsSaveLocallyOrSubmitByTypeStateAndLibrary)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    const auto [syncsDrafts, keepsDrafts] = draftLibraries(63, 64);
    engine->answer(DataScript, Halvik::JsonValue("{\"n\":1}"));

    using Row = SaveRow;
    // Whether a request submits depends on type, state and library together. Save of a draft
    // submits where drafts sync (1104) and stays local where they do not (1105). Submit of a new
    // form only saves, even in the syncing library (1106), and a submission goes out on Submit
    // (1108) but not on Save (1107). A draft requested over a stored submission is submitted
    // although its library keeps drafts (1110).
    const std::vector<Row> rows{
        {"autosave before start", 1101, "draft", keepsDrafts, "Autosave", nullptr, false, "Form was not started up",
         false, false},
        {"save before start", 1102, "draft", keepsDrafts, "Save", nullptr, false, "Engine not started up", false, false},
        {"autosave", 1103, "draft", keepsDrafts, "Autosave", nullptr, true, std::nullopt, false, true},
        {"save of a draft, drafts sync", 1104, "draft", syncsDrafts, "Save", "draft", true, std::nullopt, true, false},
        {"save of a draft, drafts stay", 1105, "draft", keepsDrafts, "Save", "draft", true, std::nullopt, false, false},
        {"submit of a new form", 1106, "new", syncsDrafts, "Submit", "new", true, std::nullopt, false, false},
        {"save of a submission", 1107, "submitted", keepsDrafts, "Save", "submitted", true, std::nullopt, false, false},
        {"submit of a submission", 1108, "submitted", keepsDrafts, "Submit", "submitted", true, std::nullopt, true,
         false},
        {"no state anywhere", 1109, nullptr, keepsDrafts, "Save", nullptr, true, "Unable to determine form state", false,
         false},
        {"draft over a stored submission", 1110, "submitted", keepsDrafts, "Save", "draft", true, std::nullopt, true,
         false},
    };
    int deferred = 0;
    std::set<std::string> expectSubmitted;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json metadata = nlohmann::json::object();
        // A null state leaves the key out, so in row 1109 neither the request, the instance nor
        // the engine's metadata can supply one.
        if (row.storedState) {
            metadata["state"] = row.storedState;
        }
        const auto model = modelFor(instanceItem(-row.value, metadata, row.form));
        if (row.started) {
            // Marks the engine as started without running a startup. The first two rows skip it
            // and so meet the refusals, whose texts differ between Autosave and Save.
            model->haveStartedOk();
        }
        nlohmann::json data{{"saveType", row.saveType}};
        if (row.state) {
            data["state"] = row.state;
        }
        // The engine's metadata keeps the stored state.
        engine->answer(MetadataScript, Halvik::JsonValue(metadata.dump()));
        const auto resets = count(ResetModifiedScript);
        // Each row takes the next number, so replyTo() cannot pick up the answer to an earlier
        // row.
        post(*model, "onSaveRequested", data, ++deferred);
        const std::string reply = replyTo(deferred);
        if (row.error) {
            EXPECT_EQ(reply, rejected(deferred, *row.error));
            EXPECT_EQ(count(ResetModifiedScript), resets);
        } else {
            EXPECT_EQ(reply, resolved(deferred, "{\n  \"success\": true\n}"));
            // The reset of the engine's modified flag may come after the answer, so the main loop
            // is drained before it is counted.
            drainMain();
            EXPECT_EQ(count(ResetModifiedScript), resets + 1);
        }
        if (row.needsToSync) {
            EXPECT_EQ(model->needsToSync, *row.needsToSync);
        }
        if (row.submits) {
            expectSubmitted.insert("Form " + FormInstance::auditNumber(-row.value) + " submitted");
        }
    }
    // The view is told of each request, including the three that were rejected.
    EXPECT_EQ(view->saveRequests(), int(rows.size()));

    // Without a save type the view hears of it and nothing else happens.
    const auto quiet = modelFor(instanceItem(-1111, {{"state", "draft"}}, keepsDrafts));
    quiet->haveStartedOk();
    // The request below does ask for an answer, under deferred 99, so an unchanged number of
    // scripts also shows that the deferred was left unanswered.
    const auto before = engine->scripts().size();
    post(*quiet, "onSaveRequested", nlohmann::json::object(), 99);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return view->saveRequests() == int(rows.size()) + 1; }));
    drainMain();
    EXPECT_EQ(engine->scripts().size(), before);

    std::set<std::string> submitted;
    // The helper waits for the expected entries but returns all submission entries the server
    // holds. The comparison therefore also fails if a row that should only save was submitted;
    // just 1104, 1108 and 1110 are expected.
    for (const auto& [form, text] : submissionsOnServer(expectSubmitted)) {
        submitted.insert(form);
    }
    EXPECT_EQ(submitted, expectSubmitted);
}

TEST_F(FormViewModelLoopbackTest, ALocalSaveTheFormsSourceRefusesRejectsTheRequestAndKeepsTheModifiedFlag)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(65);
    engine->answer(DataScript, Halvik::JsonValue("{\"n\":3}"));
    engine->answer(MetadataScript, Halvik::JsonValue("{\"state\":\"draft\"}"));
    // A first instance is blocked and saved directly to learn the core's own error text, which the
    // requests below must pass on unchanged, so the test does not spell that text out.
    blockSaving(-1201);
    const auto refused = instanceItem(-1201, {{"state", "draft"}}, form)->save("{\"n\":3}");
    ASSERT_TRUE(rejectionOf(refused)) << "the blocked write fails in the core";
    const std::string coreMessage = *rejectionOf(refused);

    struct Row {
        const char* saveType;
        int deferred;
        // Each row starts from the opposite of what a successful save leaves: Save of a draft that
        // stays local ends with false and Autosave with true, as the table of save requests shows.
        // A model that changed the flag in spite of the failure would be noticed.
        bool needsToSyncBefore;
    };
    for (const Row& row : {Row{"Save", 1, true}, Row{"Autosave", 2, false}}) {
        SCOPED_TRACE(row.saveType);
        // Deferred 1 uses instance -1202 and deferred 2 uses -1203. The block applies to one
        // instance's file, so each needs its own, set before the request is posted.
        const std::int64_t value = -1201 - row.deferred;
        blockSaving(value);
        const auto model = modelFor(instanceItem(value, {{"state", "draft"}}, form));
        model->haveStartedOk();
        model->needsToSync = row.needsToSyncBefore;
        const auto resets = count(ResetModifiedScript);
        post(*model, "onSaveRequested", {{"saveType", row.saveType}, {"state", "draft"}}, row.deferred);
        EXPECT_EQ(replyTo(row.deferred), rejected(row.deferred, coreMessage));
        drainMain();
        EXPECT_EQ(count(ResetModifiedScript), resets) << "the engine still holds unsaved data";
        EXPECT_EQ(model->needsToSync, row.needsToSyncBefore) << "left as it was";
    }
}

TEST_F(FormViewModelLoopbackTest, PersistIfDirtyAsksTheEngineOnlyWhenThereIsSomethingToSave)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(66);
    const auto blank = libraryItem(67, {{"alwaysStartBlank", true}});
    engine->answer(DataScript, Halvik::JsonValue("{\"n\":2}"));

    // A row has either a result, when the promise resolves, or an error, when it is rejected.
    // asksEngine tells whether any script was sent on the way.
    struct Row {
        const char* name;
        std::int64_t value;
        const char* state;
        std::shared_ptr<FormLibrary> form;
        bool readOnly;
        bool modified;
        std::optional<bool> result;
        std::optional<std::string> error;
        bool asksEngine;
    };
    // A search form and a new form of a library that starts blank are settled as false from state
    // and library alone, though the engine would report them modified. Read-only and unmodified
    // forms are known only to the engine, so those rows do send scripts, and they reject rather
    // than resolve with false.
    const std::vector<Row> rows{
        {"search form", 1301, "search", form, false, true, false, std::nullopt, false},
        {"new form of a blank library", 1302, "new", blank, false, true, false, std::nullopt, false},
        {"read-only", 1303, "draft", form, true, true, std::nullopt, "Not saving as form is readonly", true},
        {"not modified", 1304, "draft", form, false, false, std::nullopt, "Not saving as form data has not been modified",
         true},
        {"modified", 1305, "draft", form, false, true, true, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both answers are in place before the model asks; the last row leaves the engine writable
        // and modified for the check after the loop.
        engine->answer(ReadOnlyScript, Halvik::JsonValue(row.readOnly));
        engine->answer(ModifiedScript, Halvik::JsonValue(row.modified));
        const auto model = modelFor(instanceItem(-row.value, {{"state", row.state}}, row.form));
        model->haveStartedOk();
        const auto before = engine->scripts().size();
        const auto dirty = model->persistIfDirty();
        ASSERT_TRUE(settles(dirty));
        EXPECT_EQ(rejectionOf(dirty), row.error);
        if (row.result) {
            EXPECT_EQ(dirty->value(), row.result);
        }
        EXPECT_EQ(engine->scripts().size() > before, row.asksEngine);
    }
    // The engine still reports a modified form here, so the false comes from the missing start.
    // The value is read at once, without waiting for the promise to settle.
    const auto notStarted = modelFor(instanceItem(-1306, {{"state", "draft"}}, form))->persistIfDirty();
    EXPECT_EQ(notStarted->value(), false);
    // The modified form's save went ahead.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return count(ResetModifiedScript) == 1; }, ViewModelPatience));
}

TEST_F(FormViewModelLoopbackTest, CloseAndDiscardRequestsCloseTheViewWithTheirAnimation)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(68);
    struct Row {
        const char* event;
        const char* storedState;
        FormAnimationType animation;
    };
    // New and draft forms close with the save animation. A form without any state is treated like
    // a submission, not like a new form. A discard has its own animation even though the form is a
    // draft.
    const std::vector<Row> rows{
        {"onFormCloseRequested", "new", FormAnimationType::save},
        {"onFormCloseRequested", "draft", FormAnimationType::save},
        {"onFormCloseRequested", "submitted", FormAnimationType::submit},
        {"onFormCloseRequested", nullptr, FormAnimationType::submit},
        {"onDiscardRequested", "draft", FormAnimationType::discard},
    };
    std::int64_t value = 1400;
    std::vector<FormAnimationType> expected;
    for (const Row& row : rows) {
        nlohmann::json metadata = nlohmann::json::object();
        if (row.storedState) {
            metadata["state"] = row.storedState;
        }
        // The counter goes up before it is negated, so the rows use instances -1401 to -1405 and
        // none sees the metadata of another.
        const auto model = modelFor(instanceItem(-(++value), metadata, form));
        post(*model, row.event, nlohmann::json::object());
        expected.push_back(row.animation);
        // Waiting for each close before the next event fixes the order of the list that is
        // compared at the end.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return view->closes().size() == expected.size(); }))
            << row.event << " " << (row.storedState ? row.storedState : "none");
    }
    EXPECT_EQ(view->closes(), expected);
    EXPECT_EQ(view->completionsGiven(), 0);
    drainMain();
    EXPECT_TRUE(engine->scripts().empty()) << "nothing saved or answered";
}

TEST_F(FormViewModelLoopbackTest, AssignmentStoresTheAssigneeBeforeAnsweringAndAServerFaultRejects)
{
    // The server's forms controller comes with the forms edition.
    const VelmorTest::FakeDeviceInfo edition("Debian GNU/Linux", ServerModel::Product_VELMORFORMS);
    // Set before startBridge(), which performs the login.
    syncControllerMaker = [](const DataStorePtr&) { return boost::make_shared<VelmorTest::QuietSyncs>(); };
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(69);
    const auto instance = instanceItem(1501, {{"state", "submitted"}}, form);
    const auto model = modelFor(instance);

    // Id 0 stands for the user who is logged in: the request must arrive at the path for the
    // current user.
    post(*model, "onAssignRequested", {{"userOrGroupId", 0}, {"assigneeName", "Team B"}}, 1);
    const std::string reply = replyTo(1);
    // The property is read right after the answer, with no further turn of the main loop, so it
    // must have been stored before the answer was sent.
    EXPECT_EQ(instance->getMetadataProperty("assignee"), "Team B");
    EXPECT_EQ(reply, resolved(1, "{\n  \"assigneeName\": \"Team B\"\n}"));
    const auto received = assignments.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, VelmorTest::FormAssignmentModel::ToCurrentUserPath);

    assignments.setFault(VelmorTest::RouteFault::ServerError);
    post(*model, "onAssignRequested", {{"userOrGroupId", 12}, {"assigneeName", "Ann"}}, 2);
    EXPECT_EQ(replyTo(2), rejected(2, "Could not assign form: Assign request failed"));

    // Without a name nothing is asked or answered.
    post(*model, "onAssignRequested", {{"userOrGroupId", 12}}, 3);
    drainMain();
    // The two requests are the successful one and the one the server failed; the event without a
    // name added none.
    EXPECT_EQ(assignments.received().size(), 2u);
    // Looks for the number as both resolve and reject write it, so an answer of either kind would
    // be found.
    for (const auto& script : engine->scripts()) {
        EXPECT_EQ(script.find("( 3, "), std::string::npos) << script;
    }
}

TEST_F(FormViewModelLoopbackTest, LinkedFormRequestsCreateSaveAndSubmitOrRejectWithTheirTexts)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    // Called for its effect: it puts the library and its schema on the device. The model then gets
    // the same library node wrapped in the class that can block a new instance's first save.
    linkableLibrary(70, {{"syncDrafts", true}, {"formDraftFolderId", 15}, {"formSubmissionFolderId", 88}});
    const auto syncing = Pontrel::NodeItem::construct<PontrelFormsTest::BlockingLinkLibrary>(wrapped(library(70)), nullptr);
    const auto model
        = modelFor(instanceItem(1601, {{"state", "submitted"}, {"uuid", "parent-1601"}, {"formLibraryId", "70"}}, syncing));
    const std::string childMetadata = R"({"formLibraryId": "70", "title": "Child", "state": "draft"})";

    struct Row {
        const char* name;
        nlohmann::json data;
        bool blocked;
        std::string reply;
    };
    // The first two rows are told which part is missing. An unknown library and a refused save
    // share one general text, so the engine cannot tell these two apart.
    const std::vector<Row> rows{
        {"no data", {{"metadata", childMetadata}}, false, "Could not create new form: missing data."},
        {"no metadata", {{"data", "{\"x\":1}"}}, false, "Could not create new form: missing metadata."},
        {"no library for the metadata", {{"data", "{\"x\":1}"}, {"metadata", R"({"formLibraryId": "999"})"}}, false,
         "Could not create new form."},
        {"refused local save", {{"data", "{\"x\":1}"}, {"metadata", childMetadata}}, true, "Could not create new form."},
    };
    int deferred = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The hook runs when the linked instance exists but has not been saved, which is the first
        // moment its id is known and the last at which its save can be made to fail.
        syncing->block = row.blocked ? std::function<void(std::int64_t)>([this](std::int64_t value) { blockSaving(value); })
                                     : nullptr;
        post(*model, "onCreateLinkedFormRequested", row.data, ++deferred);
        EXPECT_EQ(replyTo(deferred), rejected(deferred, row.reply));
    }
    syncing->block = nullptr;

    // The engine gives the new form its uuid.
    const std::string withUuid = R"({"formLibraryId": "70", "title": "Child", "state": "draft", "uuid": "child-1"})";
    post(*model, "onCreateLinkedFormRequested", {{"data", "{\"x\":1}"}, {"metadata", withUuid}}, ++deferred);
    EXPECT_EQ(replyTo(deferred), resolved(deferred, "{\n  \"uuid\": \"child-1\"\n}"));
    // The wait ends with the first submission entry that reaches the server. The linked form is a
    // draft in a library that syncs drafts, so its creation counts as a submission.
    const auto texts = auditTextsWith({"form_submit"});
    const auto submits = std::count_if(texts.begin(), texts.end(),
                                       [](const std::string& text) { return text.rfind("form_submit ", 0) == 0; });
    EXPECT_EQ(submits, 1) << "the form whose save was refused is not submitted";
}

TEST_F(FormViewModelLoopbackTest, OpenRequestsNavigateAndDetailButtonsFollowTheEnginesDetailView)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = linkableLibrary(71, nlohmann::json::object());
    const auto model = modelFor(instanceItem(1701, {{"state", "submitted"}, {"formLibraryId", "71"}}, form));

    // Subscribed before the first event is posted, so that a navigation for the unknown guid would
    // be recorded too.
    const Navigations navigations;
    // No instance has this guid: the model's own has no uuid. The request must pass without a
    // navigation, leaving the one for g-1702 as the only event.
    post(*model, "onOpenFormRequested", {{"guid", "g-1701"}});
    // Another instance of the library is the linked one.
    instanceItem(1702, {{"state", "submitted"}, {"uuid", "g-1702"}, {"formLibraryId", "71"}}, form);
    post(*model, "onOpenFormRequested", {{"guid", "g-1702"}});
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !navigations.seen().empty(); }, ViewModelPatience))
        << "logged: " << logged("Opening form instance: ");
    // Drained once more after the first navigation, so that a second, unwanted one would have
    // arrived before the count is checked.
    drainMain();
    const auto seen = navigations.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0]->ensureLibraryOpened);
    EXPECT_EQ(seen[0]->formInstance->uuid(), "g-1702");

    const Pontrel::FormEngineButtonState button(Halvik::JsonObject{{"id", "ok"}});
    post(*model, "onFormWillEnterDetailView", {{"detailId", "d1"}});
    post(*model, "onUpdateDetailViewErrorState", {{"isError", true}});
    // The error state was posted after the entry into the detail view, so waiting for it gives the
    // entry time to be handled before the click.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return view->errorStates().size() == 1; }));
    // The click reaches the engine through the Background queue.
    const auto clicks = [&] {
        const auto scripts = engine->scripts();
        return std::count_if(scripts.begin(), scripts.end(), [](const std::string& script) {
            return script.find("onDetailButtonClicked") != std::string::npos;
        });
    };
    model->detailButtonClicked(button);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return clicks() == 1; }, ViewModelPatience));
    post(*model, "onFormWillExitDetailView", nlohmann::json::object());
    drainMain();
    model->detailButtonClicked(button);
    // That no click arrives cannot be waited for, so the queues are emptied in the order a click
    // passes them: Background first, then the main loop.
    ASSERT_TRUE(VelmorTest::drainQueues({Halvik::WorkQueues::Background()}));
    drainMain();
    EXPECT_EQ(clicks(), 1) << "nothing after the engine left its detail view";
    EXPECT_EQ(view->errorStates(), std::vector<bool>{true});
}

TEST_F(FormViewModelLoopbackTest, LocationRequestsAnswerTheTestProgramsFixOrWhyThereIsNone)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto model = modelFor(instanceItem(1801, {{"state", "submitted"}}, libraryItem(72)));
    // The cast relies on the test program having installed its own geolocation as the shared
    // instance. Its settings outlast this test, which is why they are put back at the end.
    auto& location = static_cast<VelmorTest::TestGeolocation&>(Geolocation::sharedInstance());
    struct Row {
        const char* name;
        bool disabled;
        Coordinates fix;
        std::string answer;
    };
    // Being disabled wins over a usable fix. Only a position with both coordinates at 0.0 counts
    // as missing; latitude 0.0 with longitude 12.5 is a place on the equator and is answered.
    const std::vector<Row> rows{
        {"disabled", true, {48.5, 2.25, 5.0}, "Geolocation is disabled"},
        {"no fix", false, {}, "Current location is not available"},
        {"exactly 0.0, 0.0", false, {0.0, 0.0, 5.0}, "Current location is not available"},
        {"latitude 0.0", false, {0.0, 12.5, 5.0}, ""},
    };
    int deferred = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        location.setDisabled(row.disabled);
        location.setFix(row.fix);
        post(*model, "onGeolocationCurrentLocationRequested", nlohmann::json::object(), ++deferred);
        const std::string reply = replyTo(deferred);
        // An empty answer in the table marks the row that succeeds. Only the last row does, so its
        // coordinates are written out here.
        if (row.answer.empty()) {
            EXPECT_EQ(reply, resolved(deferred, Pontrel::GeolocationPosition(0.0, 12.5, 5.0).toJsonString()));
        } else {
            EXPECT_EQ(reply, rejected(deferred, row.answer));
        }
    }
    // Without a deferred nothing is sent, whatever the location.
    const auto before = engine->scripts().size();
    // By now the location holds a valid fix, so the silence is due to the missing deferred alone.
    post(*model, "onGeolocationCurrentLocationRequested", nlohmann::json::object());
    drainMain();
    EXPECT_EQ(engine->scripts().size(), before);
    location.setDisabled(false);
    location.setFix({});
}

TEST_F(FormViewModelLoopbackTest, UserSearchesAnswerWithTheDirectorysResponseAndRequestsWithoutOneAreDropped)
{
    // The server's directory, fetched after the login: two of its users
    // match "ann", one does not.
    VelmorTest::UserDirectoryModel directory{server, model};
    // "ann" matches inside a name and regardless of case: Ann Lee by the start of her name, Joanne
    // Price by the middle of hers. Bo Stone has it nowhere.
    directory.setUserDatabase(nlohmann::json{{"users",
                                              {{{"id", 31}, {"username", "a.lee"}, {"displayName", "Ann Lee"}, {"firstname", "Ann"}, {"lastname", "Lee"}},
                                               {{"id", 32}, {"username", "j.price"}, {"displayName", "Joanne Price"}, {"firstname", "Joanne"}, {"lastname", "Price"}},
                                               {{"id", 33}, {"username", "b.stone"}, {"displayName", "Bo Stone"}, {"firstname", "Bo"}, {"lastname", "Stone"}}}},
                                             {"groups", nlohmann::json::array()},
                                             {"lastChange", 1}}
                                  .dump());
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // The directory is fetched after the login is announced, so a search made too early could find
    // nothing. The wait looks for b.stone, whom the search for "ann" must not return.
    ASSERT_TRUE(PontrelFormsTest::announceLoginAndAwaitDirectoryUser(
        "b.stone", [](const std::function<bool()>& done) { return VelmorTest::pumpMainLoopUntil(done, ViewModelPatience); }));
    const auto model = modelFor(instanceItem(1901, {{"state", "draft"}}, libraryItem(73)));
    const nlohmann::json request{{"searchTerm", "ann"}, {"type", "UsersAndGroups"}, {"maxResults", 5}};

    post(*model, "onUserSearchRequested", {{"searchRequest", request}}, 1);
    // The answer resolves with the matching users of that directory.
    const std::string reply = replyTo(1);
    // With empty JSON the text is the head of the answer followed by " )". Leaving out those two
    // characters gives the head alone, and the reply's length less this whole text's length is the
    // length of the JSON between them.
    const std::string prefix = resolved(1, "");
    ASSERT_EQ(reply.rfind(prefix.substr(0, prefix.size() - 2), 0), 0u) << reply;
    // Parsing without exceptions turns broken JSON into a discarded value, which the next check
    // reports together with the reply.
    const nlohmann::json answer
        = nlohmann::json::parse(reply.substr(prefix.size() - 2, reply.size() - prefix.size()), nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.contains("list")) << reply;
    std::set<std::int64_t> found;
    for (const auto& entry : answer["list"]) {
        found.insert(entry.value("id", std::int64_t{0}));
    }
    EXPECT_EQ(found, (std::set<std::int64_t>{31, 32})) << reply;

    const auto before = engine->scripts().size();
    // The first event has a deferred but no search request, the second a request but no deferred.
    // Neither may lead to a script, not even a rejection.
    post(*model, "onUserSearchRequested", nlohmann::json::object(), 2);
    post(*model, "onUserSearchRequested", {{"searchRequest", request}});
    drainMain();
    EXPECT_EQ(engine->scripts().size(), before);
}

TEST_F(FormViewModelLoopbackTest, ASubmitTheFormsSourceDoesNotStoreIsRejectedKeptForARetryAndNotAudited)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    const auto [syncsDrafts, keepsDrafts] = draftLibraries(74, 75);
    // A failed submission answers with this fixed text for the user, whereas a failed local save
    // passes on the core's own message.
    const std::string failed
        = "The form could not be submitted. What you entered is still in the open form; try again before closing it.";

    struct Row {
        const char* name;
        std::int64_t value;
        const char* state;
        std::shared_ptr<FormLibrary> form;
        const char* saveType;
        const char* data;
        bool diskRefuses;
        // The box the user sees: the instance's retry prompt for a
        // submission (answered "Resubmit Later"), a notice otherwise.
        int answer;
    };
    // Two ways to fail: the disk refuses the write, or, with empty data, the write is not blocked
    // but nothing gets stored. The new form is submitted on Save because its library syncs drafts.
    const std::vector<Row> rows{
        {"the disk refuses a draft", 2001, "draft", syncsDrafts, "Save", "{\"n\":1}", true, 0},
        {"the disk refuses a submission", 2002, "submitted", keepsDrafts, "Submit", "{\"n\":2}", true, 0},
        {"the source stores nothing of a new form", 2003, "new", syncsDrafts, "Save", "", false, 0},
    };
    int deferred = 0;
    std::set<std::string> refusedForms;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.diskRefuses) {
            blockSaving(-row.value);
        }
        const auto instance = instanceItem(-row.value, {{"state", row.state}}, row.form);
        const auto model = modelFor(instance);
        model->haveStartedOk();
        // A submission that succeeds leaves this flag false, so starting from true shows whether
        // the failure changed it.
        model->needsToSync = true;
        engine->answer(DataScript, Halvik::JsonValue(row.data));
        engine->answer(MetadataScript, Halvik::JsonValue(nlohmann::json{{"state", row.state}}.dump()));
        const auto resets = count(ResetModifiedScript);
        // The answers have to be in place before the event is posted, because the box can open
        // while the request is being handled.
        PontrelFormsTest::BoxAnswers answers({row.answer});
        post(*model, "onSaveRequested", {{"saveType", row.saveType}, {"state", row.state}}, ++deferred);
        EXPECT_EQ(replyTo(deferred), rejected(deferred, failed));
        // The box is waited for separately, as the engine's answer may arrive before it.
        EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return answers.titles.size() == 1; }, ViewModelPatience))
            << "the user is told";
        EXPECT_EQ(answers.titles, std::vector<std::string>{"Submit Error"});
        drainMain();
        EXPECT_EQ(count(ResetModifiedScript), resets) << "the engine still holds unsubmitted data";
        EXPECT_TRUE(model->needsToSync) << "left as it was";
        // The instance holds on to the text the engine delivered, so a retry does not depend on
        // asking the engine again.
        EXPECT_EQ(instance->submitData, row.data) << "kept for a retry";
        EXPECT_FALSE(boost::filesystem::exists(source->getPathForInstanceData({}, NodeID::makeFormInstanceNodeID(-row.value))));
        refusedForms.insert("Form " + FormInstance::auditNumber(-row.value) + " submitted");
    }

    // A submission that is stored is answered and audited as before.
    const auto stored = modelFor(instanceItem(-2004, {{"state", "draft"}}, syncsDrafts));
    stored->haveStartedOk();
    engine->answer(DataScript, Halvik::JsonValue("{\"n\":4}"));
    engine->answer(MetadataScript, Halvik::JsonValue("{\"state\":\"draft\"}"));
    post(*stored, "onSaveRequested", {{"saveType", "Save"}, {"state", "draft"}}, ++deferred);
    EXPECT_EQ(replyTo(deferred), resolved(deferred, "{\n  \"success\": true\n}"));
    const std::string storedForm = "Form " + FormInstance::auditNumber(-2004) + " submitted";
    std::set<std::string> audited;
    // This submission comes after the refused ones, and the helper returns all submission entries
    // the server holds once this one is there. A set with just this form shows that the refused
    // ones left no entry.
    for (const auto& [form, text] : submissionsOnServer({storedForm})) {
        audited.insert(form);
    }
    EXPECT_EQ(audited, std::set<std::string>{storedForm}) << "no entry for a submission that was not stored";
}
