// The app's script calls into the engine over a recording executor: every
// script byte for byte with the executor operation that runs it, the
// mapping of what the scripts yield, the two-step save read, the messages'
// decoding, the keyboard height's number text and the deferred answers.

#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormJavascriptManager.h"
#include "Pontrel/ModelExtensions/Forms/tests/RecordingJavascriptExecutor.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Util/BaseError.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using Operation = PontrelFormsTest::RecordingJavascriptExecutor::Operation;

namespace {

// Settled means fulfilled or rejected, so callers still have to check which of the two it was
// before reading value() or error(). The result is false if the promise stays pending until the
// wait gives up.
template <class T>
bool scriptCallSettled(const Halvik::PromisePtr<T>& promise)
{
    return VelmorTest::waitUntil([&] { return !promise->pending(); });
}

// The test and the manager share one executor: the test plants answers in it by script text and
// reads back what the manager ran. GoogleTest builds a new fixture for each test, so every test
// starts with an executor of its own.
class FormJavascriptManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        executor = std::make_shared<PontrelFormsTest::RecordingJavascriptExecutor>();
        js = std::make_shared<Pontrel::FormJavascriptManager>(executor);
    }

    std::shared_ptr<PontrelFormsTest::RecordingJavascriptExecutor> executor;
    std::shared_ptr<Pontrel::FormJavascriptManager> js;
};

} // namespace

TEST_F(FormJavascriptManagerTest, EveryCallRunsItsOwnScriptThroughItsOperation)
{
    using Js = Pontrel::FormJavascriptManager;
    // The operation is compared as well as the text, so a script that is right but run for another
    // kind of result still fails.
    struct Case {
        std::function<void(Js&)> call;
        Operation operation;
        std::string script;
    };
    // String arguments go inside single quotes with quotes and line breaks escaped, so a'b with
    // index 3 becomes getFileDataUrl('a\'b', 3). Numbers are written as they are, negative ones
    // included. resolveDeferredWithJson puts its text in without quotes, so the script receives an
    // object and not a string, and eval passes its text through untouched. getDataAndMetadata is
    // not in the table because it runs two scripts, and every row here has to run exactly one.
    const std::vector<Case> cases = {
        {[](Js& j) { j.getWorkflowButtons(); }, Operation::object,
         "window['formEngine'] && formEngine.buttonManager.getButtonGroupStates(VelmorForms.ButtonGroup.Workflow)"},
        {[](Js& j) { j.getDetailViewButtons(); }, Operation::object,
         "window['formEngine'] && formEngine.buttonManager.getButtonGroupStates(VelmorForms.ButtonGroup.Detail, false)"},
        {[](Js& j) { j.getPageState(); }, Operation::object, "window['formEngine'] && formEngine.getPageState()"},
        {[](Js& j) { j.validate(); }, Operation::boolean, "formEngine.validate()"},
        {[](Js& j) { j.getData(); }, Operation::string, "formEngine.serializeToString()"},
        {[](Js& j) { j.getFileDataUrl("a'b", 3); }, Operation::string, "formEngine.getFileDataUrl('a\\'b', 3)"},
        {[](Js& j) { j.getFileDataUrl("x\"y'z", -2); }, Operation::string,
         "formEngine.getFileDataUrl('x\\\"y\\'z', -2)"},
        {[](Js& j) { j.getDataHasBeenModified(); }, Operation::boolean, "formEngine.dataHasBeenModified"},
        {[](Js& j) { j.resetDataHasBeenModified(); }, Operation::any, "formEngine.resetDataHasBeenModified()"},
        {[](Js& j) { j.getReadOnly(); }, Operation::boolean,
         "(formEngine  === 'undefined') ? false : formEngine.readonly"},
        {[](Js& j) { j.maybeHandleBackPress(); }, Operation::object, "formEngine.maybeHandleBackPress()"},
        {[](Js& j) { j.log("it's"); }, Operation::any, "VelmorForms.log.debug('it\\'s')"},
        {[](Js& j) { j.warn("a\nb"); }, Operation::any, "VelmorForms.log.warning('a\\nb')"},
        {[](Js& j) { j.evalAndLog("say(\"C:\\\\x\", 'y')\n"); }, Operation::any,
         "VelmorForms.log.logScriptResult(\"say(\\\"C:\\\\x\\\", 'y')\n\")"},
        {[](Js& j) { j.eval("1 + 'x'"); }, Operation::string, "1 + 'x'"},
        {[](Js& j) { j.startup({}); }, Operation::boolean, "window['formEngine'] && formEngine.startup({})"},
        {[](Js& j) { j.assignFormToUser("Ann O'Neil"); }, Operation::any, "formEngine.assignFormToUser('Ann O\\'Neil')"},
        {[](Js& j) { j.swapToPage("p2"); }, Operation::any, "formEngine.swapToPage('p2')"},
        {[](Js& j) { j.resolveDeferredWithString(4, "ok"); }, Operation::any, "VelmorForms.deferreds.resolve( 4, 'ok' )"},
        {[](Js& j) { j.resolveDeferredWithString(-3, "one\ntwo"); }, Operation::any,
         "VelmorForms.deferreds.resolve( -3, 'one\\ntwo' )"},
        {[](Js& j) { j.resolveDeferredWithJson(7, "{\"id\": 3}"); }, Operation::any,
         "VelmorForms.deferreds.resolve( 7, {\"id\": 3} )"},
        {[](Js& j) { j.rejectDeferred(15, "it's gone\n"); }, Operation::any,
         "VelmorForms.deferreds.reject( 15, 'it\\'s gone\\n' )"},
        {[](Js& j) { j.appInitComplete(); }, Operation::any, "formEngine.appInitComplete()"},
        {[](Js& j) { j.getFormMessages(); }, Operation::string, "JSON.stringify(formEngine.schema.getMessages())"},
        {[](Js& j) { j.resetDocumentScroll(); }, Operation::string, "$(document).scrollTop(0)"},
        {[](Js& j) { j.setKeyboardHeight(0); }, Operation::any,
         "document.documentElement.style.setProperty('--keyboard-height', '0.0px');"},
    };
    for (const Case& c : cases) {
        // The record grows from row to row, so the count is taken before each call; one more
        // afterwards rules out a call that runs no script or several. Nothing is waited for, so
        // the script has to reach the executor before the call returns.
        const auto before = executor->calls().size();
        c.call(*js);
        const auto calls = executor->calls();
        // Fatal, because calls.back() belongs to this row only if the count is right.
        ASSERT_EQ(calls.size(), before + 1) << c.script;
        EXPECT_EQ(calls.back().script, c.script);
        EXPECT_EQ(calls.back().operation, c.operation) << c.script;
    }
}

TEST_F(FormJavascriptManagerTest, KeyboardHeightIsTheShortestTextOfTheFloat)
{
    struct Case {
        float height;
        const char* text;
    };
    // The text has just enough digits to give the same float again: 0.1f is "0.1", while a third
    // needs "0.33333334". Whole numbers keep a ".0", 16777216 is written out without an exponent,
    // and the values that are not finite become words.
    const Case cases[] = {
        {320, "320.0"},
        {17.25f, "17.25"},
        {0.1f, "0.1"},
        {-2.5f, "-2.5"},
        {1.0f / 3.0f, "0.33333334"},
        {16777216.0f, "16777216.0"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pontrel::keyboardHeightText(c.height), c.text);
    }
}

TEST_F(FormJavascriptManagerTest, StartupWritesTheOptionsAsOneSortedObject)
{
    // The keys are passed in the opposite of sorted order on purpose. The configuration is a
    // string that happens to contain JSON, and it has to arrive as that string, not as a nested
    // object.
    js->startup({{"user", {{"name", "Ann"}}}, {"configuration", "{\"a\":1}"}});
    const auto script = executor->scripts().back();
    const std::string head = "window['formEngine'] && formEngine.startup(";
    // rfind with position 0 can only match at the very start, which makes this a starts-with
    // check; the cut in the next step relies on it.
    ASSERT_EQ(script.rfind(head, 0), 0u);
    // Takes off the head and the closing parenthesis, hence the extra 1, and leaves just the
    // options object.
    const auto options = Halvik::JsonValue::parse(script.substr(head.size(), script.size() - head.size() - 1));
    EXPECT_EQ(options, Halvik::JsonValue({{"configuration", "{\"a\":1}"}, {"user", {{"name", "Ann"}}}}));
    // Key order is checked on the script text itself: configuration has to be written before user
    // although the caller gave user first.
    EXPECT_LT(script.find("configuration"), script.find("user"));
}

TEST_F(FormJavascriptManagerTest, DataAndMetadataReadInTurnAndTheSecondOnlyAfterTheFirst)
{
    // Answers are keyed by the exact script text and planted before the call, since the reads
    // start as soon as getDataAndMetadata() runs.
    executor->answer("formEngine.serializeToString()", Halvik::JsonValue("<data/>"));
    executor->answer("JSON.stringify(formEngine.metadata)", Halvik::JsonValue("{\"readOnly\":\"false\"}"));
    const auto both = js->getDataAndMetadata();
    ASSERT_TRUE(scriptCallSettled(both));
    ASSERT_TRUE(both->fulfilled());
    EXPECT_EQ(both->value()->data, "<data/>");
    EXPECT_EQ(both->value()->metadata, "{\"readOnly\":\"false\"}");
    // Comparing the whole list fixes the order of the two reads and shows that no other script
    // ran.
    EXPECT_EQ(executor->scripts(),
              (std::vector<std::string>{"formEngine.serializeToString()", "JSON.stringify(formEngine.metadata)"}));

    // A separate executor keeps the scripts of the successful read out of the record checked at
    // the end.
    auto failing = std::make_shared<PontrelFormsTest::RecordingJavascriptExecutor>();
    failing->answer("formEngine.serializeToString()", PontrelFormsTest::RecordingJavascriptExecutor::Failure{"threw"});
    // The manager is a temporary and is gone after this statement, while the promise is still
    // waited for below, so the outcome must not depend on the manager staying alive.
    const auto rejected = Pontrel::FormJavascriptManager(failing).getDataAndMetadata();
    ASSERT_TRUE(scriptCallSettled(rejected));
    ASSERT_TRUE(rejected->rejected());
    // The executor's own failure text comes through unchanged as the message of the rejection.
    EXPECT_EQ(Halvik::errorMessage(rejected->error()), "threw");
    // The metadata script is missing from the record: once the first read fails, the second is
    // never started.
    EXPECT_EQ(failing->scripts(), std::vector<std::string>{"formEngine.serializeToString()"});
}

TEST_F(FormJavascriptManagerTest, ObjectsMapToTheirTypesAndMessagesDecodeOrReject)
{
    // pages() is filled from the pageDTOs key, here a list holding a single page.
    executor->answer("window['formEngine'] && formEngine.getPageState()",
                     Halvik::JsonValue({{"onlyForwardNavigation", true}, {"pageDTOs", {{{"id", "p1"}}}}}));
    executor->answer("formEngine.maybeHandleBackPress()", Halvik::JsonValue({{"masterDetailWasClosed", true}}));
    const auto page = js->getPageState();
    const auto back = js->maybeHandleBackPress();
    ASSERT_TRUE(scriptCallSettled(page) && scriptCallSettled(back));
    EXPECT_TRUE(page->value()->onlyForwardNavigation());
    ASSERT_EQ(page->value()->pages().size(), 1u);
    EXPECT_EQ(page->value()->pages()[0].id, "p1");
    EXPECT_TRUE(back->value()->masterDetailWasClosed());

    const std::string messagesScript = "JSON.stringify(formEngine.schema.getMessages())";
    // The script stringifies the messages, so the executor yields a string which the manager has
    // to decode itself, whereas the page state above arrives as an object.
    executor->answer(messagesScript, Halvik::JsonValue(R"({"notSyncedMessage":"Not yet sent"})"));
    const auto decoded = js->getFormMessages();
    ASSERT_TRUE(scriptCallSettled(decoded));
    ASSERT_TRUE(decoded->fulfilled());
    EXPECT_EQ(decoded->value()->notSyncedMessage, "Not yet sent");
    // Three ways to fail: the right key with a number where text is due, text that is not JSON,
    // and valid JSON that is a list instead of an object. Each has to reject the promise, not
    // fulfil it with empty messages.
    for (const char* text : {R"({"notSyncedMessage":3})", "not json", "[]"}) {
        executor->answer(messagesScript, Halvik::JsonValue(text));
        const auto failed = js->getFormMessages();
        ASSERT_TRUE(scriptCallSettled(failed));
        EXPECT_TRUE(failed->rejected()) << text;
    }
}

TEST_F(FormJavascriptManagerTest, DeferredsAnswerWithTheirIndexOrMinusOne)
{
    struct Case {
        Halvik::JsonObject json;
        std::int64_t index;
        bool debugLine;
    };
    // Only a whole number is accepted, and a negative one is kept, so -4 stays -4. A missing key,
    // the text "7" and the fraction 2.5 all end as -1 with a debug line: text is not parsed and
    // fractions are not rounded.
    const std::vector<Case> cases = {
        {{{"deferredRegistrationIndex", 12}}, 12, false},
        {{{"deferredRegistrationIndex", -4}}, -4, false},
        {{}, -1, true},
        {{{"deferredRegistrationIndex", "7"}}, -1, true},
        {{{"deferredRegistrationIndex", 2.5}}, -1, true},
    };
    for (const Case& c : cases) {
        // Created before the deferred, whose constructor writes the debug line, and anew for each
        // row, so the count is 0 or 1 and never includes earlier rows.
        VelmorTest::HalvikLogCapture log;
        const Pontrel::FormEngineDeferred<Pontrel::AssignResult> deferred(c.json);
        EXPECT_EQ(deferred.deferredRegistrationIndex, c.index);
        const auto debug = log.matching("Unexpectedly could not get deferredRegistrationIndex from deferred json");
        EXPECT_EQ(debug.size(), c.debugLine ? 1u : 0u);
        if (c.debugLine) {
            EXPECT_EQ(debug[0].level, Halvik::ErrorLevel::debug);
        }
        // An index of -1 does not hold the answer back: both calls still run their script with it.
        // The deferred does not remember having been answered either, so the reject goes out after
        // the resolve.
        deferred.resolve(Pontrel::AssignResult("Ann"), *js);
        deferred.reject("no such user", *js);
        const auto scripts = executor->scripts();
        const auto index = std::to_string(c.index);
        // The executor is shared by all rows, so only the last two scripts belong to this one: the
        // resolve, then the reject. The result is inserted as bare JSON, while the rejection
        // message is a quoted string.
        EXPECT_EQ(scripts[scripts.size() - 2],
                  "VelmorForms.deferreds.resolve( " + index + ", " + Pontrel::AssignResult("Ann").toJsonString() + " )");
        EXPECT_EQ(scripts.back(), "VelmorForms.deferreds.reject( " + index + ", 'no such user' )");
    }
}
