// The form view model on the real engine page over a login to the loopback
// server: form libraries and instances synced from it, the real forms
// source, upload queue, audit log and user directory, and a recording form
// view. The engine page posts the engine's events and records the scripts
// the model runs; the test turns the main loop.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/FormHost/FormEnginePage.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/FormHost/tests/EnginePageTestSupport.h"

#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineResults.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormViewModel.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormViewModelLoopbackBase.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/tests/BridgeTestSupport.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"

#include "Ostrum/EventBus.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/tests/TestApplication.h"

#include "Halvik/Async/Subscriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using FormHostTest::pageSettled;
using Halvik::JsonValue;
using Pontrel::FormAnimationType;
using Pontrel::FormLibrary;
using Pontrel::FormViewModel;

// Puts a loaded engine page between the test and a form view model: messages posted in the page
// reach the model through its event bus, and the scripts the model runs are recorded in the page,
// where callsOf reads them back. A test calls startBridge first, then loadPage, then showOnPage,
// since the model is made with the page and the page then needs the model's bus. Replies and
// answers arrive while the main loop turns, so the helpers pump it until they appear or Patience
// runs out.
class FormEnginePageViewModel : public PontrelFormsTest::FormViewModelLoopbackBase {
protected:
    ~FormEnginePageViewModel() override
    {
        // Releasing the model before the page it was made with is spelled out here, so it does not
        // hang on the order in which the fields are declared.
        viewModel.reset();
        page.reset();
    }

    // The assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null page.
    void loadPage()
    {
        page = FormHostTest::loadedEnginePage(FORMHOST_TEST_ENGINE);
        ASSERT_TRUE(page);
    }

    // A model of the instance on the page, which then posts to it.
    void showOnPage(const std::shared_ptr<Pontrel::FormInstance>& instance)
    {
        // A second call replaces the model but not the page. The calls recorded in the page
        // therefore add up over the models of a test, and counts must be compared with that in
        // mind.
        viewModel = FormViewModel::make(instance, view, page);
        page->setEventBus(viewModel->formEngineEventBus);
    }

    JsonValue pageValue(const std::string& expression) { return FormHostTest::pageValue(*page, expression); }
    std::vector<JsonValue> callsOf(const std::string& name) { return FormHostTest::callsOf(*page, name); }
    // Waits until the script has settled, so that the engine fields it sets are in place before
    // the next event is posted.
    void run(const std::string& script) { ASSERT_TRUE(pageSettled(page->executeJavascript(script))); }

    // Posts the message as the engine does; its number.
    int postFromPage(const JsonValue& message)
    {
        // The JSON text is spliced in as a JavaScript object literal, and String() turns the
        // message number into text for stoi: a call that returns 7 comes back as "7" and then as
        // 7.
        const auto number = page->executeJavascriptForString("String(postToApp(" + message.dump() + "))");
        EXPECT_TRUE(pageSettled(number) && number->fulfilled());
        // The failure is already recorded above; -1 only lets the test go on, and a wait for a
        // reply to it ends in a second failure.
        return number->fulfilled() ? std::stoi(*number->value()) : -1;
    }

    // One engine event; a non-negative index asks for an answer under it.
    // Its message's number.
    int postEvent(const std::string& eventName, JsonValue data, int deferred = -1)
    {
        // The data is taken by value because it is extended here. With 3 it gains {"result":
        // {"deferredRegistrationIndex": 3}}, and the answer is later recorded as a call of resolve
        // or reject whose first argument is 3. The default of -1 adds nothing, so such an event
        // has no deferred to settle.
        if (deferred >= 0) {
            data["result"] = {{"deferredRegistrationIndex", deferred}};
        }
        return postFromPage({{"messageName", "event"}, {"eventName", eventName}, {"data", data}});
    }

    // The page's reply to a message, once it has one (null for none).
    JsonValue replyTo(int number)
    {
        // The page holds its replies in an object whose keys are strings, so message 7 is looked
        // up under "7".
        const std::string key = std::to_string(number);
        // Starts as discarded and not as null, because null is itself a reply that tests expect; a
        // wait that times out cannot then pass for one.
        JsonValue reply = JsonValue::value_t::discarded;
        EXPECT_TRUE(VelmorTest::pumpQtUntil(
            [&] {
                const auto replies = pageValue("replies");
                if (!replies.is_object() || !replies.contains(key)) {
                    return false;
                }
                reply = replies[key];
                return true;
            },
            Patience))
            << "no reply to message " << number;
        return reply;
    }

    // How the engine's deferred was settled: {"resolve" or "reject", value}.
    JsonValue answerTo(int deferred)
    {
        // Stays null when the wait times out, which matches none of the expected pairs.
        JsonValue answer;
        EXPECT_TRUE(VelmorTest::pumpQtUntil(
            [&] {
                for (const char* name : {"resolve", "reject"}) {
                    for (const auto& args : callsOf(name)) {
                        // The first argument is the index and the second the value. Calls stay
                        // recorded for as long as the page lives, so an index must not be used
                        // twice in a test: the search would find the earlier answer and return at
                        // once.
                        if (args.at(0) == deferred) {
                            answer = {name, args.at(1)};
                            return true;
                        }
                    }
                }
                return false;
            },
            Patience))
            << "no answer to " << deferred;
        return answer;
    }

    std::shared_ptr<VelmorFormHost::FormEnginePage> page;
    std::shared_ptr<FormViewModel> viewModel;
};

} // namespace

// One page serves two models in turn, so the count of startup calls runs on: one after the first
// start, two after the start without device information, and still two after both starts of the
// second model have failed.
TEST_F(FormEnginePageViewModel, StartupHandsThePageItsOptionsAndResourceRequestsAreAnsweredIntoIt)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    setLoginName("field.clerk");
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(62, {{"formsConfiguration", {{"syncDrafts", true}}}}));
    // The stored path includes the library's folder, while the engine's requests further down name
    // the file only as js/helpers.js.
    ASSERT_NO_FATAL_FAILURE(downloadDocument(830, "window.helperLoaded = 7", "/Library folder/js/helpers.js"));
    const auto form = Pontrel::NodeItem::construct<FormLibrary>(wrapped(library(62)), nullptr);
    const auto instance = instanceItem(-3, {{"state", "draft"}, {"uuid", "u-3"}}, form);
    // The data has to be stored before the start, because startup loads it; instance -4 below
    // leaves this step out and its start is rejected.
    const auto stored = instance->save("{\"a\":1}");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !stored->pending(); }, Patience));
    ASSERT_TRUE(stored->fulfilled());
    ASSERT_NO_FATAL_FAILURE(loadPage());
    showOnPage(instance);
    viewModel->setSchema(Halvik::Promise<std::string>::make("{\"schema\":1}"));

    const auto started = viewModel->startup(Pontrel::FormEngineRunMode::Normal());
    ASSERT_TRUE(pageSettled(started));
    EXPECT_EQ(started->value(), true) << FormHostTest::rejection(started);
    auto startups = callsOf("startup");
    ASSERT_EQ(startups.size(), 1u);
    const JsonValue options = startups[0].at(0);
    expectStartupOptions(options, *form, *instance);
    {
        // The test application's double without device information.
        const PontrelTest::SlotSwap<decltype(Pontrel::slots().Application_getDeviceInfo)> noDevice(
            Pontrel::slots().Application_getDeviceInfo, [](void*) -> void* { return nullptr; });
        const auto again = viewModel->startup(Pontrel::FormEngineRunMode::Normal());
        ASSERT_TRUE(pageSettled(again));
    }
    startups = callsOf("startup");
    ASSERT_EQ(startups.size(), 2u);
    EXPECT_EQ(startups[1].at(0)["appVersion"], "99999.9.9");
    viewModel->haveStartedOk();
    // The script reaches the page some time after haveStartedOk returns, so the call is waited for
    // and not read at once.
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return callsOf("appInitComplete").size() == 1; }, Patience));
    EXPECT_TRUE(viewModel->startedUp);

    // An instance whose data was never stored: both start-ups fail alike,
    // the data is not loaded again and the page is not started.
    const auto shown = viewModel;
    showOnPage(instanceItem(-4, {{"state", "draft"}}, form));
    const auto first = viewModel->startup(Pontrel::FormEngineRunMode::Normal());
    ASSERT_TRUE(pageSettled(first));
    // Taken between the two starts: data() returning an equal value after the second one shows
    // that the failed load was kept and not begun anew.
    const auto failedLoad = viewModel->data();
    const auto second = viewModel->startup(Pontrel::FormEngineRunMode::Normal());
    ASSERT_TRUE(pageSettled(second));
    ASSERT_TRUE(first->rejected());
    EXPECT_EQ(FormHostTest::rejection(second), FormHostTest::rejection(first));
    EXPECT_EQ(viewModel->data(), failedLoad);
    EXPECT_EQ(callsOf("startup").size(), 2u);
    viewModel = shown;
    page->setEventBus(viewModel->formEngineEventBus);

    // The engine's resource requests, answered from the library into the
    // page off the main thread.
    const auto resource = [](const char* type, const char* filename) {
        JsonValue json{{"messageName", "loadResource"}, {"type", type}};
        if (filename) {
            json["filename"] = filename;
        }
        return json;
    };
    // A nullptr reply means that the page gets a reply of JSON null, not that it gets none. An
    // empty logLine means that the log is not checked for that row.
    struct Row {
        const char* name;
        JsonValue message;
        JsonValue reply;
        std::string logLine;
    };
    // The kinds of request differ in what they return. An imported script answers with an empty
    // string and takes effect in the page, a loaded resource answers with the file's text, and a
    // file that is not found gives a message for importScript but an empty string for
    // getResourceURL.
    const std::vector<Row> rows{
        {"script", resource("importScript", "js/helpers.js"), "", ""},
        {"missing script", resource("importScript", "js/none.js"), "Could not find resource with filename: js/none.js",
         ""},
        {"resource", resource("loadResource", "js/helpers.js"), "window.helperLoaded = 7", ""},
        {"unknown URL", resource("getResourceURL", "js/other.js"), "", ""},
        {"other type", resource("preload", "js/helpers.js"), nullptr, "Unknown loadResource type: preload"},
        {"no file name", resource("importScript", nullptr), nullptr,
         "Could not find type and filename in loadResource message. JSON: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(replyTo(postFromPage(row.message)), row.reply);
        if (!row.logLine.empty()) {
            EXPECT_EQ(logged(row.logLine), 1u);
        }
    }
    EXPECT_NE(log->matching("Could not find type and filename").at(0).message.find("\"type\":\"importScript\""),
              std::string::npos);
    // The reply to importScript does not show that the script has run yet, so its effect,
    // helperLoaded being 7, is polled for.
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("window.helperLoaded") == 7; }, Patience));
    EXPECT_EQ(pageValue("typeof window.helperLoaded"), "number");
}

// Each row gets an instance number and a model of its own on the shared page, so what one row
// stores or starts does not carry over into the next.
TEST_F(FormEnginePageViewModel, SaveRequestsFromThePageSaveLocallyOrSubmitAndSettleItsDeferred)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    const auto [syncsDrafts, keepsDrafts] = draftLibraries(63, 64);
    // The row that submits a submission uses this library, so the test stops here if the library
    // would not allow it.
    ASSERT_TRUE(keepsDrafts->allowsServerSubmit());
    ASSERT_NO_FATAL_FAILURE(loadPage());
    // Set once for all rows; the loop renews only the modified flag and the metadata.
    run("formEngine.data = '{\"n\":1}'");

    using Row = SaveRow;
    // A null state leaves that key out of the request, as both autosaves do. The first row is the
    // only one that is not started and the only one that expects an error.
    const std::vector<Row> rows{
        {"autosave before start", 2101, "draft", keepsDrafts, "Autosave", nullptr, false, "Form was not started up",
         false, false},
        {"autosave", 2102, "draft", keepsDrafts, "Autosave", nullptr, true, std::nullopt, false, true},
        {"save of a draft, drafts sync", 2103, "draft", syncsDrafts, "Save", "draft", true, std::nullopt, true, false},
        {"submit of a new form", 2104, "new", syncsDrafts, "Submit", "new", true, std::nullopt, false, false},
        {"save of a submission", 2105, "submitted", keepsDrafts, "Save", "submitted", true, std::nullopt, false, false},
        {"submit of a submission", 2106, "submitted", keepsDrafts, "Submit", "submitted", true, std::nullopt, true,
         false},
    };
    // Counts on through the whole test, past the loop, so that answerTo never meets the answer to
    // an earlier request.
    int deferred = 0;
    std::set<std::string> expectSubmitted;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const nlohmann::json metadata{{"state", row.storedState}};
        // The row's number is negated: row 2102 works on instance -2102, and the audit text
        // expected below is built from the same negative number.
        showOnPage(instanceItem(-row.value, metadata, row.form));
        if (row.started) {
            viewModel->haveStartedOk();
        }
        // The engine holds changed data and keeps the stored state.
        run("formEngine.dataHasBeenModified = true; formEngine.metadataValue = " + metadata.dump());
        JsonValue data{{"saveType", row.saveType}};
        if (row.state) {
            data["state"] = row.state;
        }
        postEvent("onSaveRequested", data, ++deferred);
        const JsonValue answer = answerTo(deferred);
        if (row.error) {
            EXPECT_EQ(answer, JsonValue({"reject", *row.error}));
            // A refused save must leave the flag set, or the engine would take the unsaved data
            // for saved.
            EXPECT_EQ(pageValue("formEngine.dataHasBeenModified"), true);
        } else {
            EXPECT_EQ(answer, JsonValue({"resolve", {{"success", true}}}));
            // Read straight after the answer without waiting, so a reset that only came after the
            // answer would show up here as true.
            EXPECT_EQ(pageValue("formEngine.dataHasBeenModified"), false) << "reset before the answer";
        }
        EXPECT_EQ(viewModel->needsToSync, row.needsToSync.value());
        if (row.submits) {
            expectSubmitted.insert("Form " + Pontrel::FormInstance::auditNumber(-row.value) + " submitted");
        }
    }
    // The view is told of each request, including the one refused because the form was not
    // started.
    EXPECT_EQ(view->saveRequests(), int(rows.size()));

    // Without a save type only the view hears of it.
    const auto scriptsBefore = pageValue("calls.length");
    EXPECT_EQ(replyTo(postEvent("onSaveRequested", JsonValue::object(), ++deferred)), nullptr);
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return view->saveRequests() == int(rows.size()) + 1; }, Patience));
    // Draining the queues gives a late script the time to be recorded before the calls are counted
    // again. Settling the deferred would count as such a call too.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(pageValue("calls.length"), scriptsBefore);

    // A local save the forms source refuses: the engine hears the core's
    // message and still holds its data as changed.
    blockSaving(-2190);
    // This direct save only serves to learn the core's wording. The request from the page is then
    // made on a second blocked instance and must be rejected with the same text, so the message is
    // not written out in the test.
    const auto refused = instanceItem(-2190, {{"state", "draft"}}, keepsDrafts)->save("{\"n\":1}");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !refused->pending(); }, Patience));
    ASSERT_TRUE(refused->rejected()) << "the blocked write fails in the core";
    const std::string coreMessage = FormHostTest::rejection(refused);
    blockSaving(-2191);
    showOnPage(instanceItem(-2191, {{"state", "draft"}}, keepsDrafts));
    viewModel->haveStartedOk();
    run("formEngine.dataHasBeenModified = true; formEngine.metadataValue = {state: 'draft'}");
    postEvent("onSaveRequested", {{"saveType", "Save"}, {"state", "draft"}}, ++deferred);
    EXPECT_EQ(answerTo(deferred), JsonValue({"reject", coreMessage}));
    // Without draining first, a reset still under way could be missed and the flag would look
    // right too early.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(pageValue("formEngine.dataHasBeenModified"), true);

    // The submissions reach the server's audit log, each with its upload.
    std::set<std::string> submitted;
    for (const auto& [form, text] : submissionsOnServer(expectSubmitted)) {
        submitted.insert(form);
        EXPECT_NE(text.find(" submitted: "), std::string::npos) << text;
    }
    // Compared as sets, because the order in which the submissions reach the log does not matter.
    EXPECT_EQ(submitted, expectSubmitted);
}

TEST_F(FormEnginePageViewModel, RequestsFromThePageReachTheServerDirectoryAndLocationAndAreAnsweredIntoIt)
{
    // The server's forms controller comes with the forms edition.
    const VelmorTest::FakeDeviceInfo edition("Debian GNU/Linux", ServerModel::Product_VELMORFORMS);
    syncControllerMaker = [](const DataStorePtr&) { return boost::make_shared<VelmorTest::QuietSyncs>(); };
    // The server's directory, fetched after the login: two of its users
    // match "ann", one does not.
    VelmorTest::UserDirectoryModel directory{server, model};
    // The search for "ann" ignores case and also matches inside a name: user 31 is found through
    // "Ann" and user 32 through "Joanne", while nothing in user 33 contains it.
    directory.setUserDatabase(nlohmann::json{{"users",
                                              {{{"id", 31}, {"username", "a.lee"}, {"displayName", "Ann Lee"}, {"firstname", "Ann"}, {"lastname", "Lee"}},
                                               {{"id", 32}, {"username", "j.price"}, {"displayName", "Joanne Price"}, {"firstname", "Joanne"}, {"lastname", "Price"}},
                                               {{"id", 33}, {"username", "b.stone"}, {"displayName", "Bo Stone"}, {"firstname", "Bo"}, {"lastname", "Stone"}}}},
                                             {"groups", nlohmann::json::array()},
                                             {"lastChange", 1}}
                                  .dump());
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto form = libraryItem(69);
    const auto instance = instanceItem(2501, {{"state", "submitted"}}, form);
    ASSERT_NO_FATAL_FAILURE(loadPage());
    showOnPage(instance);

    // Assignment to the current user, stored before the engine hears of it.
    postEvent("onAssignRequested", {{"userOrGroupId", 0}, {"assigneeName", "Team B"}}, 1);
    EXPECT_EQ(answerTo(1), JsonValue({"resolve", {{"assigneeName", "Team B"}}}));
    // Read without waiting, since the name has to be stored by the time the deferred is resolved.
    EXPECT_EQ(instance->getMetadataProperty("assignee"), "Team B");
    const auto received = assignments.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, VelmorTest::FormAssignmentModel::ToCurrentUserPath);
    // The fault stays set for the rest of the test, which makes no further assignment after the
    // next one.
    assignments.setFault(VelmorTest::RouteFault::ServerError);
    postEvent("onAssignRequested", {{"userOrGroupId", 12}, {"assigneeName", "Ann"}}, 2);
    EXPECT_EQ(answerTo(2), JsonValue({"reject", "Could not assign form: Assign request failed"}));

    // A user search answers with the users of the server's directory that
    // match, as the engine gets them.
    ASSERT_TRUE(PontrelFormsTest::announceLoginAndAwaitDirectoryUser(
        "b.stone", [](const std::function<bool()>& done) { return VelmorTest::pumpQtUntil(done, Patience); }));
    const nlohmann::json request{{"searchTerm", "ann"}, {"type", "UsersAndGroups"}, {"maxResults", 5}};
    postEvent("onUserSearchRequested", {{"searchRequest", request}}, 3);
    const auto answer = answerTo(3);
    // Checks the shape first, because the loop below indexes into the answer.
    ASSERT_TRUE(answer.is_array() && answer.size() == 2 && answer[0] == "resolve") << answer.dump();
    std::set<std::int64_t> found;
    // A missing list or id falls back to an empty array or 0, so the comparison below fails and
    // prints the answer.
    for (const auto& entry : answer[1].value("list", JsonValue::array())) {
        found.insert(entry.value("id", std::int64_t{0}));
    }
    EXPECT_EQ(found, (std::set<std::int64_t>{31, 32})) << answer.dump();

    // The test program's position.
    auto& location = static_cast<VelmorTest::TestGeolocation&>(Geolocation::sharedInstance());
    location.setDisabled(true);
    // A position is present while the service is disabled, so the rejection can only come from the
    // disabled state and not from a missing position.
    location.setFix({48.5, 2.25, 5.0});
    postEvent("onGeolocationCurrentLocationRequested", JsonValue::object(), 4);
    EXPECT_EQ(answerTo(4), JsonValue({"reject", "Geolocation is disabled"}));
    location.setDisabled(false);
    // The first coordinate is zero on purpose: it is a valid value and must not be taken for no
    // position.
    location.setFix({0.0, 12.5, 5.0});
    postEvent("onGeolocationCurrentLocationRequested", JsonValue::object(), 5);
    EXPECT_EQ(answerTo(5),
              JsonValue({"resolve", JsonValue::parse(Pontrel::GeolocationPosition(0.0, 12.5, 5.0).toJsonString())}));
    location.setFix({});

    // Closing: a submitted form closes as a submission, a discard as such,
    // a stored new form as a save, and none saves anything.
    const auto resets = callsOf("resetDataHasBeenModified").size();
    postEvent("onFormCloseRequested", JsonValue::object());
    postEvent("onDiscardRequested", JsonValue::object());
    // Both closes must have reached the view before showOnPage replaces the model that handles
    // them.
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return view->closes().size() == 2; }, Patience));
    showOnPage(instanceItem(-2502, {{"state", "new"}}, form));
    postEvent("onFormCloseRequested", JsonValue::object());
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return view->closes().size() == 3; }, Patience));
    EXPECT_EQ(view->closes(), (std::vector<FormAnimationType>{FormAnimationType::submit, FormAnimationType::discard,
                                                             FormAnimationType::save}));
    EXPECT_EQ(view->completionsGiven(), 0);
    // Holds for the whole test: no request in it made the model fetch the form's data from the
    // page, as a save would.
    EXPECT_TRUE(callsOf("serializeToString").empty());
    EXPECT_EQ(callsOf("resetDataHasBeenModified").size(), resets);
}

// The requests go through one submitted parent form; only the search form at the end gets a model
// of its own.
TEST_F(FormEnginePageViewModel, LinkedFormsOpenRequestsDetailButtonsAndDirtyChecksGoThroughThePage)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    ASSERT_NO_FATAL_FAILURE(keepServerPolicy());
    linkableLibrary(70, {{"syncDrafts", true}, {"formDraftFolderId", 15}, {"formSubmissionFolderId", 88}});
    const auto syncing = Pontrel::NodeItem::construct<PontrelFormsTest::BlockingLinkLibrary>(wrapped(library(70)), nullptr);
    ASSERT_NO_FATAL_FAILURE(loadPage());
    showOnPage(instanceItem(2601, {{"state", "submitted"}, {"uuid", "parent-2601"}, {"formLibraryId", "70"}}, syncing));

    // Linked forms: the new one is stored, then submitted at once as its
    // library syncs drafts; a refused store is the request's failure.
    struct Row {
        const char* name;
        JsonValue data;
        bool blocked;
        JsonValue answer;
    };
    // Ends inside the uuid string, and each row adds the rest: with child-1"} appended it becomes
    // a complete JSON object, which is sent as text and not as a nested object.
    const std::string child = R"({"formLibraryId": "70", "title": "Child", "state": "draft", "uuid": ")";
    const std::vector<Row> rows{
        {"no metadata", {{"data", "{\"x\":1}"}}, false,
         {"reject", "Could not create new form: missing metadata."}},
        {"refused local save", {{"data", "{\"x\":1}"}, {"metadata", child + "child-0\"}"}}, true,
         {"reject", "Could not create new form."}},
        {"made", {{"data", "{\"x\":1}"}, {"metadata", child + "child-1\"}"}}, false, {"resolve", {{"uuid", "child-1"}}}},
    };
    int deferred = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The number of the new instance is not known before the library makes it, so the hook
        // receives it and blocks saving for exactly that one.
        syncing->block = row.blocked ? std::function<void(std::int64_t)>([this](std::int64_t value) { blockSaving(value); })
                                     : nullptr;
        postEvent("onCreateLinkedFormRequested", row.data, ++deferred);
        EXPECT_EQ(answerTo(deferred), row.answer);
    }
    syncing->block = nullptr;
    const auto texts = auditTextsWith({"form_submit"});
    // Of the three rows only "made" may submit. The test for the prefix includes the blank, so
    // "form_submit 5" would count but "form_submitted" would not.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.rfind("form_submit ", 0) == 0; }),
              1)
        << "the form whose store was refused is not submitted";

    // An open request naming a linked form by its guid alone.
    const Navigations navigations;
    // The returned item is not used: the request carries only the guid, and the model has to find
    // the instance by it.
    instanceItem(2602, {{"state", "submitted"}, {"uuid", "g-2602"}, {"formLibraryId", "70"}}, syncing);
    postEvent("onOpenFormRequested", {{"guid", "g-2602"}});
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !navigations.seen().empty(); }, Patience));
    const auto seen = navigations.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0]->ensureLibraryOpened);
    EXPECT_EQ(seen[0]->formInstance->uuid(), "g-2602");

    // Detail buttons reach the page only while the engine is in its detail
    // view.
    const Pontrel::FormEngineButtonState button(Halvik::JsonObject{{"id", "ok"}});
    postEvent("onFormWillEnterDetailView", {{"detailId", "d1"}});
    postEvent("onUpdateDetailViewErrorState", {{"isError", true}});
    // The error state has a visible effect on the view, while entering the detail view has none.
    // Since it was posted second, its arrival shows that the model has handled both.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return view->errorStates().size() == 1; }, Patience));
    viewModel->detailButtonClicked(button);
    // Other events may go to the page through dispatchFromApp as well, so the calls are filtered
    // by the event name in the first argument.
    const auto clicks = [&] {
        const auto sent = callsOf("dispatchFromApp");
        return std::count_if(sent.begin(), sent.end(),
                             [](const JsonValue& args) { return args.at(0) == "onDetailButtonClicked"; });
    };
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return clicks() == 1; }, Patience));
    // Once the page has its reply the event is on the main queue.
    EXPECT_EQ(replyTo(postEvent("onFormWillExitDetailView", JsonValue::object())), nullptr);
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    viewModel->detailButtonClicked(button);
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(clicks(), 1) << "nothing after the engine left its detail view";
    EXPECT_EQ(view->errorStates(), std::vector<bool>{true});

    // The engine page says it is read-only; a search form is not asked.
    viewModel->haveStartedOk();
    const auto readOnly = viewModel->persistIfDirty();
    ASSERT_TRUE(pageSettled(readOnly));
    EXPECT_EQ(FormHostTest::rejection(readOnly), "Not saving as form is readonly");
    showOnPage(instanceItem(2603, {{"state", "search"}, {"formLibraryId", "70"}}, syncing));
    viewModel->haveStartedOk();
    // Counted after haveStartedOk, because that sends appInitComplete to the page itself.
    const auto before = pageValue("calls.length");
    const auto search = viewModel->persistIfDirty();
    ASSERT_TRUE(pageSettled(search));
    // For a search form the promise is fulfilled with false, where the read-only form above had it
    // rejected.
    EXPECT_EQ(search->value(), false);
    EXPECT_EQ(pageValue("calls.length"), before);
}
