// The real Qt WebEngine page over the project's own small engine page
// (engine/), with the real bridge services, event bus, log channels and
// Halvik's queues: scripts and what they hand over, messages the page posts
// and their replies, app events reaching the page, and the page's
// confinement. Each suite is one CTest entry (one WebEngine start each).

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/FormHost/FormEnginePage.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/FormHost/tests/EnginePageTestSupport.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineEventBus.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormJavascriptManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogMessage.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/BaseError.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Halvik::JsonObject;
using Halvik::JsonValue;
using VelmorFormHost::FormEnginePage;

namespace {

// Before the QApplication exists (as Qt WebEngine requires): the private
// scheme, software rendering, a scratch home that the profile must leave
// empty, and, for a test process running as root (as CI does), Chromium's
// sandbox off for this process only; it loads nothing but the test page.
struct WebEngineTestProcess {
    // Order matters here: the environment variables must stand before WebEngine reads them, and
    // the Qt attribute and the scheme must be in place before a QApplication is constructed.
    WebEngineTestProcess()
    {
        // mkdtemp replaces the six X characters in the buffer it is given, hence a mutable string
        // of its own. If it fails, home stays empty and the environment keeps its real
        // directories.
        std::string scratch = (std::filesystem::temp_directory_path() / "formhost-home-XXXXXX").string();
        if (::mkdtemp(scratch.data())) {
            home = scratch;
            // The XDG variables win over the defaults derived from HOME, so HOME alone would not
            // redirect a process that already has them set.
            for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
                ::setenv(name, home.c_str(), 1);
            }
        }
        if (::geteuid() == 0) {
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        }
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing", 1);
        // Qt WebEngine shares OpenGL contexts between its threads, and Qt honours this attribute
        // only when it is set before the application object is constructed.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // Comes after the flags are set: it adds to the process's WebEngine flags, while the
        // setenv above overwrites whatever that variable held.
        FormEnginePage::registerUrlScheme();
    }
    ~WebEngineTestProcess()
    {
        // An empty home means no scratch folder was made. The error_code overload is used because
        // an exception leaving a destructor would end the process.
        if (!home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }

    // Path of the scratch home, or empty when it could not be made; the storage test asserts that
    // it is set before searching it.
    std::string home;
};
// At namespace scope, so the constructor runs during static initialisation, ahead of the first
// fixture that asks for the application, and the folder is removed at process exit, after the
// tests.
const WebEngineTestProcess webEngineTestProcess;

using FormHostTest::pageSettled;
using FormHostTest::rejection;

// Gives each test a freshly loaded page with its own bus and script manager. GoogleTest takes the
// suite name from the TEST_F argument, so the aliases below share this fixture yet count as
// separate suites.
class FormEnginePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        // loadedEnginePage pumps the event loop until the page and its web channel are ready, and
        // returns null after recording a failure. The fatal assertion then ends SetUp, and
        // GoogleTest skips the test body.
        page = FormHostTest::loadedEnginePage(engineFolder());
        ASSERT_TRUE(page);
        // The page holds the bus weakly, so the fixture's bus member is what keeps it alive.
        // Without that member, messages from the page would get null replies.
        bus = Pontrel::FormEngineEventBus::make(page);
        page->setEventBus(bus);
        js = std::make_shared<Pontrel::FormJavascriptManager>(page);
    }

    // Virtual so that a derived fixture can serve another folder. The call comes from SetUp and
    // not from a constructor, so the override takes effect.
    virtual std::string engineFolder() { return FORMHOST_TEST_ENGINE; }

    // The value of an expression in the page, through JSON.
    JsonValue pageValue(const std::string& expression) { return FormHostTest::pageValue(*page, expression); }

    // The recorded calls of one engine member, each its argument list.
    std::vector<JsonValue> callsOf(const std::string& name) { return FormHostTest::callsOf(*page, name); }

    // Waits until the script has settled, fulfilled or rejected alike. What the script sets off
    // later, such as replies to its messages, is not waited for; tests pump for that themselves.
    // The assertion returns from this helper, not from the calling test.
    void run(const std::string& script) { ASSERT_TRUE(pageSettled(page->executeJavascript(script))); }

    std::shared_ptr<FormEnginePage> page;
    std::shared_ptr<Pontrel::FormEngineEventBus> bus;
    // Made with the page, so tests that release the page reset this member before their own page
    // pointer.
    std::shared_ptr<Pontrel::FormJavascriptManager> js;
};

using FormEnginePageScripts = FormEnginePageTest;
using FormEnginePageMessages = FormEnginePageTest;
using FormEnginePageAppEvents = FormEnginePageTest;
// A scratch copy of the engine beside a file outside it, with a symbolic
// link from inside the folder to that file.
class FormEnginePageConfinement : public FormEnginePageTest {
protected:
    std::string engineFolder() override
    {
        namespace fs = std::filesystem;
        // A subfolder of the scratch directory rather than the directory itself, which leaves room
        // beside it for a file that exists but lies outside what the scheme serves.
        const fs::path engine = fs::path(scratch.path().string()) / "engine";
        fs::copy(FORMHOST_TEST_ENGINE, engine, fs::copy_options::recursive);
        fs::copy_file(fs::path(FORMHOST_TEST_ENGINE) / ".." / "outside.txt", fs::path(scratch.path().string()) / "outside.txt");
        // A relative link target is resolved from the link's own directory: engine/link.txt leads
        // to outside.txt one level up. The path asked for is thus inside the folder while its
        // content is not.
        fs::create_symlink("../outside.txt", engine / "link.txt");
        return engine.string();
    }

    // Constructed with the fixture, before SetUp calls engineFolder, and destroyed after the test
    // body, so the copy exists for as long as the page is used.
    VelmorTest::TempDir scratch;
};

// A socket of its own on 127.0.0.1 with an ephemeral port, not blocking;
// closed with the object.
class LoopbackSocket {
public:
    // Non-blocking mode is what lets received() drain the socket and return; a blocking socket
    // would hang there once nothing was waiting.
    explicit LoopbackSocket(int type) : fd_(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero from the value initialisation above, which asks the kernel to pick a
        // free one; getsockname then reads back which it chose.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Each step runs only if the one before it succeeded, so port_ stays 0 on any failure and
        // a test can check that single value. A stream socket must also listen: the kernel then
        // completes connections into the backlog, where they wait until received() accepts them.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0
            && (type != SOCK_STREAM || ::listen(fd_, 8) == 0)
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~LoopbackSocket()
    {
        // The descriptor is -1 when socket() failed, and then there is nothing to close.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The object owns its descriptor; a copy would close the same number a second time, by when it
    // might belong to something else.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int port() const { return port_; }

    // What has reached it so far: the datagrams' bytes, or the connections
    // it was offered and what they sent at once.
    std::size_t received()
    {
        char buffer[2048];
        // One function serves both socket types. On the datagram socket accept4 fails at once and
        // control falls through to recv; on the listening stream socket recv fails at once, as it
        // is not connected itself.
        for (;;) {
            const int taken = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (taken < 0) {
                break;
            }
            // Each accepted connection adds one, so a client that connects without sending
            // anything still makes the count non-zero.
            ++received_;
            ::close(taken);
        }
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            // Covers both an error, which includes nothing waiting on a non-blocking socket, and
            // an empty datagram.
            if (got <= 0) {
                break;
            }
            received_ += std::size_t(got);
        }
        return received_;
    }

private:
    int fd_;
    int port_ = 0;
    // A running total, not the last reading: a call takes what it counts off the socket, so a
    // later assertion would miss what an earlier polling call had drained if the sum were not
    // kept.
    std::size_t received_ = 0;
};

} // namespace

// Each text becomes a script literal through toJSString, and the script's result is that text. The
// samples cover both quote kinds, backslashes, line breaks, a character outside the basic plane
// (two UTF-16 units), U+2028, which older JavaScript treats as a line end inside literals, and the
// empty text.
TEST_F(FormEnginePageScripts, QuotedTextsReadBackUnchangedInThePage)
{
    for (const std::string text : {"it's", "C:\\Temp\\new", "line1\r\nline2", "say \"hi\"", "Gr\u00fc\u00dfe \U0001D11E",
                                   "\u2028", ""}) {
        const auto read = page->executeJavascriptForString(Pontrel::toJSString(text));
        ASSERT_TRUE(pageSettled(read));
        EXPECT_EQ(read->value(), text) << rejection(read);
    }
}

// Starts every call before waiting for any, then compares the results and the arguments the page
// recorded. Calls without a promise are not waited for; the test relies on the later callsOf
// scripts running after them.
TEST_F(FormEnginePageScripts, EveryCallRunsAndHandsOverItsArguments)
{
    const auto workflow = js->getWorkflowButtons();
    const auto detail = js->getDetailViewButtons();
    const auto pageState = js->getPageState();
    const auto valid = js->validate();
    const auto data = js->getData();
    const auto fileUrl = js->getFileDataUrl("x\"y'z", -2);
    const auto modified = js->getDataHasBeenModified();
    const auto readOnly = js->getReadOnly();
    const auto back = js->maybeHandleBackPress();
    const auto logged = js->log("debug it's");
    const auto warned = js->warn("warn\nline");
    const auto evalled = js->eval("'a' + 'b'");
    const auto started = js->startup({{"configuration", "{\"a\":1}"}, {"user", {{"name", "Ann"}}}});
    const auto evalLogged = js->evalAndLog("x = '\\\\'");
    js->resetDataHasBeenModified();
    js->assignFormToUser("Ann O'Neil");
    js->swapToPage("p2");
    Pontrel::SaveFormResponse saved;
    saved.id = 3;
    saved.success = true;
    // The JSON text must reach the page as an object, whereas resolveDeferredWithString must
    // deliver a plain string. The check on "resolve" below tells them apart: {"id": 3, "success":
    // true} for index 7, and the text with its line break for index -3.
    js->resolveDeferredWithJson(7, saved.toJsonString());
    js->resolveDeferredWithString(-3, "one\ntwo");
    js->rejectDeferred(15, "it's gone");
    js->appInitComplete();
    js->resetDocumentScroll();

    for (const auto& promise : {logged, warned, evalLogged}) {
        ASSERT_TRUE(pageSettled(promise));
        EXPECT_TRUE(promise->fulfilled()) << rejection(promise);
    }
    ASSERT_TRUE(pageSettled(workflow) && pageSettled(detail) && pageSettled(pageState) && pageSettled(back));
    ASSERT_TRUE(workflow->fulfilled()) << rejection(workflow);
    EXPECT_EQ(workflow->value()->getStates().at(0)->id(), "workflow-submit");
    EXPECT_EQ(detail->value()->getStates().at(0)->id(), "detail-submit");
    // Each inner list is one call's arguments in order, so the first call passed one argument and
    // the second passed two. The outer order is the order of the calls.
    EXPECT_EQ(callsOf("getButtonGroupStates"), (std::vector<JsonValue>{{"workflow"}, {"detail", false}}));
    EXPECT_TRUE(pageState->value()->onlyForwardNavigation());
    EXPECT_TRUE(back->value()->masterDetailWasClosed());
    for (const auto& flag : {valid, modified, readOnly, started}) {
        ASSERT_TRUE(pageSettled(flag));
        EXPECT_EQ(flag->value(), true) << rejection(flag);
    }
    for (const auto& [text, expected] : std::vector<std::pair<Halvik::PromisePtr<std::string>, std::string>>{
             {data, "<form><field>1</field></form>"}, {fileUrl, "data:text/plain,x"}, {evalled, "ab"}}) {
        ASSERT_TRUE(pageSettled(text));
        EXPECT_EQ(text->value(), expected) << rejection(text);
    }

    EXPECT_EQ(callsOf("getFileDataUrl"), std::vector<JsonValue>{JsonValue({"x\"y'z", -2})});
    EXPECT_EQ(callsOf("debug"), std::vector<JsonValue>{JsonValue({"debug it's"})});
    EXPECT_EQ(callsOf("warning"), std::vector<JsonValue>{JsonValue({"warn\nline"})});
    const auto startup = callsOf("startup");
    ASSERT_EQ(startup.size(), 1u);
    // The indexes are first call, then first argument. The configuration must still be a string
    // holding JSON, while the user beside it arrives as an object.
    EXPECT_EQ(startup[0][0]["configuration"], "{\"a\":1}");
    EXPECT_EQ(startup[0][0]["user"], JsonValue({{"name", "Ann"}}));
    // The double-quoted literal is the engine's to read: the script's
    // backslash pair arrives as the one backslash it stands for, not doubled.
    EXPECT_EQ(callsOf("logScriptResult"), std::vector<JsonValue>{JsonValue({"x = '\\'"})});
    EXPECT_EQ(callsOf("resetDataHasBeenModified").size(), 1u);
    EXPECT_EQ(callsOf("assignFormToUser"), std::vector<JsonValue>{JsonValue({"Ann O'Neil"})});
    EXPECT_EQ(callsOf("swapToPage"), std::vector<JsonValue>{JsonValue({"p2"})});
    EXPECT_EQ(callsOf("resolve"), (std::vector<JsonValue>{JsonValue({7, {{"id", 3}, {"success", true}}}),
                                                          JsonValue({-3, "one\ntwo"})}));
    EXPECT_EQ(callsOf("reject"), std::vector<JsonValue>{JsonValue({15, "it's gone"})});
    EXPECT_EQ(callsOf("appInitComplete").size(), 1u);
    EXPECT_EQ(callsOf("scrollTop"), std::vector<JsonValue>{JsonValue({true, 0})});

    // The first getReadOnly gave true; changing the engine's value and asking again shows that the
    // answer is read from the page on each call.
    run("formEngine.readonly = false");
    const auto writable = js->getReadOnly();
    ASSERT_TRUE(pageSettled(writable));
    EXPECT_EQ(writable->value(), false);
}

TEST_F(FormEnginePageScripts, KeyboardHeightsArriveAsTheirTexts)
{
    struct Case {
        float height;
        const char* value;
    };
    // Whole heights keep one decimal, so 320 becomes "320.0px". 17.25 is exact in binary, so its
    // text has no rounding tail. The last row matters twice: it is also the value the style
    // property must hold at the end.
    const Case cases[] = {{320, "320.0px"},
                          {17.25f, "17.25px"},
                          {std::numeric_limits<float>::quiet_NaN(), "nanpx"},
                          {std::numeric_limits<float>::infinity(), "infpx"},
                          {-std::numeric_limits<float>::infinity(), "-infpx"}};
    std::vector<JsonValue> expected;
    for (const Case& c : cases) {
        js->setKeyboardHeight(c.height);
        expected.push_back({"--keyboard-height", c.value});
    }
    // Comparing whole vectors checks the order and the number of calls as well as the texts.
    EXPECT_EQ(callsOf("setProperty"), expected);
    // The page keeps the last as the property's value.
    EXPECT_EQ(pageValue("document.documentElement.style.getPropertyValue('--keyboard-height')"), "-infpx");
}

TEST_F(FormEnginePageScripts, DataAndMetadataOrARejectionWithoutTheMetadataRead)
{
    const auto both = js->getDataAndMetadata();
    ASSERT_TRUE(pageSettled(both));
    ASSERT_TRUE(both->fulfilled()) << rejection(both);
    EXPECT_EQ(both->value()->data, "<form><field>1</field></form>");
    // The metadata is JSON text, parsed here so that key order does not matter. Its readOnly value
    // is the string "false", not a boolean.
    EXPECT_EQ(JsonValue::parse(both->value()->metadata), JsonValue({{"parent", "p-1"}, {"readOnly", "false"}}));

    // Setting the length to zero empties the recorded calls in place, so the counts below cover
    // the failing attempt and not the successful one before it.
    run("formEngine.failSerialize = true; calls.length = 0");
    const auto failed = js->getDataAndMetadata();
    ASSERT_TRUE(pageSettled(failed));
    EXPECT_NE(rejection(failed).find("cannot serialise"), std::string::npos) << rejection(failed);
    EXPECT_EQ(callsOf("serializeToString").size(), 1u);
    // The serialiser was entered once and threw, and the metadata was not asked for after that: a
    // failed first step ends the operation.
    EXPECT_TRUE(callsOf("metadata").empty());

    const auto messages = js->getFormMessages();
    ASSERT_TRUE(pageSettled(messages));
    EXPECT_EQ(messages->value()->notSyncedMessage, "Not sent yet");
    // A number where the decoder needs a text: the script itself succeeds, so the rejection comes
    // from decoding its result.
    run("formEngine.messages = {notSyncedMessage: 5}");
    const auto undecodable = js->getFormMessages();
    ASSERT_TRUE(pageSettled(undecodable));
    EXPECT_TRUE(undecodable->rejected());
    EXPECT_NE(rejection(undecodable).find("type must be string"), std::string::npos) << rejection(undecodable);
}

TEST_F(FormEnginePageScripts, ThrowsAndWrongTypesRejectNamingTheExpectedTypeFromAnyThread)
{
    // Declared outside the thread so they outlive it; join() orders the thread's writes before the
    // reads below, so no lock is needed.
    Halvik::PromisePtr<bool> notBool;
    Halvik::PromisePtr<JsonObject> notObject;
    Halvik::PromisePtr<std::string> thrown;
    Halvik::PromisePtr<JsonValue> undefinedValue;
    std::thread caller([&] {
        notBool = page->executeJavascriptForBool("'yes'");
        notObject = page->executeJavascriptForObject("[1, 2]");
        thrown = page->executeJavascriptForString("throw new Error('boom')");
        undefinedValue = page->executeJavascript("undefined");
    });
    // This blocks the GUI thread, so the execute calls must return their promises without waiting
    // for that thread; if they waited, join() would deadlock. The scripts get their turn once
    // pageSettled pumps the loop.
    caller.join();
    ASSERT_TRUE(pageSettled(notBool) && pageSettled(notObject) && pageSettled(thrown) && pageSettled(undefinedValue));
    // No coercion takes place: 'yes' is truthy in JavaScript but is not a boolean. Likewise an
    // array is reported as an array, although typeof would call it an object.
    EXPECT_EQ(rejection(notBool), "The script yielded string, expected a boolean");
    EXPECT_EQ(rejection(notObject), "The script yielded array, expected an object");
    EXPECT_EQ(rejection(thrown), "The script failed: Error: boom");
    ASSERT_TRUE(undefinedValue->fulfilled());
    // The untyped operation accepts any result, and undefined, which JSON cannot express, comes
    // back as null in a fulfilled promise.
    EXPECT_TRUE(undefinedValue->value()->is_null());
}

TEST_F(FormEnginePageScripts, ScriptsStillWaitingWhenThePageIsReleasedAreRejected)
{
    const auto waiting = page->executeJavascriptForString("'never read'");
    // The test does not pump the event loop between the call and the release, so the script's
    // answer cannot have been handled yet and the promise is still pending when the page goes.
    js.reset();
    page.reset();
    ASSERT_TRUE(pageSettled(waiting));
    EXPECT_EQ(rejection(waiting), "The form engine page was released");
}

TEST_F(FormEnginePageMessages, AnEngineEventReachesItsSubscriberOnceOnBackgroundWithItsDeferred)
{
    // The subscriber runs on the Background queue while the test polls from the main thread, so
    // both vectors are touched under this lock.
    std::mutex mutex;
    std::vector<std::shared_ptr<Pontrel::AssignRequestedEvent>> seen;
    std::vector<bool> onBackground;
    const auto subscription = bus->onAssignRequested->subscribe([&](const auto& event) {
        std::lock_guard<std::mutex> hold(mutex);
        seen.push_back(event);
        onBackground.push_back(Halvik::WorkQueues::Background()->isCurrentlyRunningOnThisQueue());
    });
    run("postToApp({messageName: 'event', eventName: 'onAssignRequested',"
        " data: {userOrGroupId: 77, result: {deferredRegistrationIndex: 31}}})");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("replies") == JsonValue({{"1", nullptr}}); }));
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] {
        std::lock_guard<std::mutex> hold(mutex);
        return !seen.empty();
    }));
    // Lets work already queued finish before the count is checked; a second delivery of the same
    // event would otherwise arrive unnoticed after the assertion.
    ASSERT_TRUE(VelmorTest::drainQueues({Halvik::WorkQueues::Background()}));
    // The subscriber captures this function's locals by reference, so it must be gone before they
    // are.
    bus->onAssignRequested->unsubscribe(subscription);
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(onBackground, std::vector<bool>{true});
    EXPECT_EQ(seen[0]->userOrGroupId(), 77);
    ASSERT_TRUE(seen[0]->result());
    EXPECT_EQ(seen[0]->result()->deferredRegistrationIndex, 31);
    // An event that came from the engine is not sent back to it.
    EXPECT_TRUE(callsOf("dispatchFromApp").empty());
}

TEST_F(FormEnginePageMessages, BadMessagesLogTheirErrorsAndEveryReplyReachesItsRequest)
{
    VelmorTest::HalvikLogCapture log;
    // Four ways to fail, each stopping at a later step: valid JSON that is not an object, a
    // messageName that is not a text, a name without a handler, and an event without a dispatcher.
    run("postToApp('[1,2]'); postToApp({messageName: 5}); postToApp({messageName: 'nope'});"
        " postToApp({messageName: 'event', eventName: 'onNothing', data: {}})");
    // Keys are the messages' sequence numbers as texts. A message that fails still gets its null
    // reply, so no request in the page is left waiting.
    const JsonValue nulls = {{"1", nullptr}, {"2", nullptr}, {"3", nullptr}, {"4", nullptr}};
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("replies") == nulls; }));
    EXPECT_EQ(log.matching("Unexpected error parsing json from event. Json: [1,2]").size(), 1u);
    EXPECT_EQ(log.matching("Message unexpectly had no messageName. Json: {\"messageName\":5}").size(), 1u);
    EXPECT_EQ(log.matching("Could not find a message handler for messageName=nope").size(), 1u);
    EXPECT_EQ(log.matching("Could not find dispatcher for onNothing").size(), 1u);

    // A handler written under "event" replaces the bus's routing; replies
    // keep their numbers and their order.
    bus->messageHandlers["event"] = [](const JsonObject& json) -> std::optional<std::string> {
        return "event " + json.at("n").dump();
    };
    run("for (var i = 0; i < 20; ++i) { postToApp({messageName: 'event', n: i}); }");
    // The four bad messages above plus these twenty make 24 replies.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("Object.keys(replies).length") == 24; }));
    const auto replies = pageValue("replies");
    // Numbers 1 to 4 went to the bad messages, so n = 0 was sent as number 5 and n = 19 as number
    // 24. Each reply carries its own n, which would expose a reply given to the wrong request.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(replies[std::to_string(i + 5)], "event " + std::to_string(i));
    }
}

TEST_F(FormEnginePageMessages, ALogMessageRepliesNullThenReachesTheCoreChannelOfItsCategory)
{
    VelmorTest::CoreLogCapture coreLog;
    const auto logManager = Pontrel::ApplicationServices::instance()->managers->formLogManager;
    // The log manager belongs to the application's shared services, not to the fixture. Clearing
    // it before and after keeps entries of other tests out of this one and the reverse.
    logManager->clear();
    run("postToApp({messageName: 'log', level: 2, category: 'Pages', message: 'page two shown'})");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !coreLog.onChannel("Pages").empty(); }));
    const auto lines = coreLog.onChannel("Pages");
    ASSERT_EQ(lines.size(), 1u);
    // The numeric level 2 of the message becomes WARN, both on the core channel and in the
    // manager's text below.
    EXPECT_EQ(lines[0].level, "WARN");
    EXPECT_EQ(lines[0].message, "page two shown");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("replies") == JsonValue({{"1", nullptr}}); }));
    EXPECT_EQ(logManager->allEntriesAsString(), "[WARN] [Pages] page two shown");
    logManager->clear();
}

TEST_F(FormEnginePageMessages, AHandlerThatBlocksLeavesTheMainLoopTurning)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bus->messageHandlers["slow"] = [&](const JsonObject&) -> std::optional<std::string> {
        // wait_for gives up this lock while it sleeps, which is how the test can read entered and
        // later set released while the handler is still blocked.
        std::unique_lock<std::mutex> hold(mutex);
        entered = true;
        changed.notify_all();
        // Blocks as a download would, until the test lets it go (at most
        // as long as a download may take).
        changed.wait_for(hold, std::chrono::seconds(120), [&] { return released; });
        return "done";
    };
    std::atomic<int> ticks{0};
    // Fires only when the main loop turns, so its ticks measure whether that loop is still
    // running.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    run("postToApp({messageName: 'slow'})");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] {
        std::lock_guard<std::mutex> hold(mutex);
        return entered;
    }));
    // Counted from the moment the handler is known to be blocked. At 20 ms a tick, 100 more ticks
    // take about two seconds; the 30-second limit allows for a slow machine.
    const int before = ticks.load();
    // Two seconds' worth of ticks while the handler is still blocked.
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return ticks.load() - before >= 100; }, std::chrono::seconds(30)));
    {
        // The flag changes under the mutex, so the handler cannot test its predicate, miss the
        // change and then sleep through the notification.
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("replies") == JsonValue({{"1", "done"}}); }));
}

TEST_F(FormEnginePageAppEvents, AButtonEventReachesThePageOnceAndTheLocalSubscribers)
{
    std::atomic<int> delivered{0};
    // Atomic, since a subscriber may be called on a queue's thread while the test polls the
    // counter from the main thread.
    const auto subscription = bus->onWorkflowButtonClicked->subscribe([&](const auto&) { ++delivered; });
    const JsonObject button = {{"id", "submit"}, {"text", "Send \"it's\"\nnow"}, {"visible", true}};
    bus->onWorkflowButtonClicked->dispatch(
        std::make_shared<Pontrel::WorkflowButtonClickedEvent>(Pontrel::FormEngineButtonState(button)));
    // The two deliveries are independent of each other, so the wait covers both before either is
    // checked.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !callsOf("dispatchFromApp").empty() && delivered == 1; }));
    const auto sent = callsOf("dispatchFromApp");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], "onWorkflowButtonClicked");
    // The event's data travels as JSON text, not as an object. Parsing it back shows that the
    // quotes and the line break in the button's text survived both the JSON and the script literal
    // around it.
    ASSERT_TRUE(sent[0][1].is_string());
    EXPECT_EQ(JsonValue::parse(sent[0][1].get<std::string>()), JsonValue({{"buttonState", button}}));

    const std::weak_ptr<FormEnginePage> released = page;
    js.reset();
    page.reset();
    // Expired while the bus is still alive, so the bus does not own the page. A strong reference
    // there would keep the page running after its owner let go.
    EXPECT_TRUE(released.expired());
    // With the page gone the dispatch must still reach local subscribers, taking the count from 1
    // to 2.
    bus->onWorkflowButtonClicked->dispatch(
        std::make_shared<Pontrel::WorkflowButtonClickedEvent>(Pontrel::FormEngineButtonState(button)));
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return delivered == 2; }));
    bus->onWorkflowButtonClicked->unsubscribe(subscription);

    // A dispatcher made on its own and not by a bus has an empty name and no owner.
    const auto loose = std::make_shared<Pontrel::FormEngineDispatcher<Pontrel::WorkflowButtonClickedEvent>>();
    EXPECT_EQ(loose->eventName(), "");
    EXPECT_FALSE(loose->owner().value());
}

TEST_F(FormEnginePageConfinement, PageRequestsOutsideTheEngineFolderGetNothing)
{
    const std::string outside = scratch.path().string() + "/outside.txt";
    // The probes differ in how they try to leave the folder. A URL parser may resolve plain or
    // encoded dots itself, but "..%2f" is one path segment to it and reaches the scheme still
    // encoded. The link and the manifest lie inside the folder by path and must be refused on
    // other grounds.
    run("tryFetch('inside', 'velmorengine://engine/inside.txt');"
        "tryFetch('file', 'file://" + outside + "');"
        "tryFetch('network', 'http://127.0.0.1:9/');"
        "tryFetch('https', 'https://127.0.0.1:9/');"
        "tryFetch('dots', 'velmorengine://engine/../outside.txt');"
        "tryFetch('encodedDots', 'velmorengine://engine/%2e%2e/outside.txt');"
        "tryFetch('encodedSlash', 'velmorengine://engine/..%2foutside.txt');"
        "tryFetch('otherHost', 'velmorengine://other/inside.txt');"
        "tryFetch('link', 'velmorengine://engine/link.txt');"
        "tryFetch('manifest', 'velmorengine://engine/versionMetadata.json');");
    ASSERT_TRUE(VelmorTest::pumpQtUntil(
        [&] {
            const auto outcomes = pageValue("outcomes");
            // Ten is the number of tryFetch calls above and must change with them. The is_object
            // check comes first because pageValue gives a discarded value when its script fails.
            return outcomes.is_object() && outcomes.size() == 10
                   && std::none_of(outcomes.begin(), outcomes.end(), [](const JsonValue& v) { return v == "pending"; });
        },
        std::chrono::seconds(30)));
    const auto outcomes = pageValue("outcomes");
    for (const auto& [key, outcome] : outcomes.items()) {
        // The one probe that must load shows that fetching works in this page, so the refusals are
        // not merely a broken helper.
        EXPECT_EQ(outcome, key == "inside" ? "loaded:the engine folder holds this\n" : "refused") << key;
    }
}

TEST_F(FormEnginePageConfinement, TheOffTheRecordProfileLeavesNoStorageInTheHome)
{
    ASSERT_FALSE(webEngineTestProcess.home.empty());
    // Both kinds of storage are written first; without that, an empty home would prove nothing
    // about the profile.
    run("localStorage.setItem('k', 'v'); document.cookie = 'c=1'");
    // The page is released before the search, so whatever closing the profile might write would be
    // found too.
    js.reset();
    page.reset();
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(webEngineTestProcess.home)) {
        if (entry.path().string().find("QtWebEngine") != std::string::npos) {
            stored.push_back(entry.path().string());
        }
    }
    // GoogleTest evaluates the streamed part only when the expectation fails, and then the vector
    // has a first element.
    EXPECT_TRUE(stored.empty()) << stored.front();
}

TEST_F(FormEnginePageConfinement, ThePageHasNoPeerConnectionsAndNothingReachesAStunOrTurnServer)
{
    LoopbackSocket udp(SOCK_DGRAM);
    LoopbackSocket tcp(SOCK_STREAM);
    ASSERT_GT(udp.port(), 0);
    ASSERT_GT(tcp.port(), 0);
    const std::string at = "127.0.0.1:";
    // The STUN entry and the first TURN entry share the datagram listener, and the second TURN
    // entry uses the stream listener, so a contact by either transport would be counted.
    const std::string servers = "[{urls: 'stun:" + at + std::to_string(udp.port()) + "'},"
                              + "{urls: 'turn:" + at + std::to_string(udp.port())
                              + "?transport=udp', username: 'form-data', credential: 'answers'},"
                              + "{urls: 'turn:" + at + std::to_string(tcp.port())
                              + "?transport=tcp', username: 'form-data', credential: 'answers'}]";
    // From the page itself, from a frame it makes (which starts with a
    // fresh global object of its own, reached through the element and
    // through the page's frame list) and from a frame made inside that.
    run("window.rtc = {outcome: 'pending'};"
        "var frame = document.createElement('iframe'); document.body.appendChild(frame);"
        "var listed = window[window.length - 1];"
        "var inner = frame.contentDocument.createElement('iframe'); frame.contentDocument.body.appendChild(inner);"
        "var windows = [window, frame.contentWindow, listed, inner.contentWindow];"
        "var names = function (w) { return Object.getOwnPropertyNames(w).filter(function (n) {"
        "  return /^(webkit)?RTC/.test(n) && w[n] !== undefined; }); };"
        "rtc.names = [].concat.apply([], windows.map(names));"
        "var Made = null;"
        "windows.forEach(function (w) { Made = Made || w.RTCPeerConnection || w.webkitRTCPeerConnection; });"
        "if (!Made) { rtc.outcome = 'unavailable'; } else {"
        "  try {"
        "    var connection = new Made({iceServers: " + servers + ", iceTransportPolicy: 'all'});"
        "    connection.createDataChannel('out');"
        "    connection.onicegatheringstatechange = function () {"
        "      if (connection.iceGatheringState === 'complete') { rtc.outcome = 'gathered'; } };"
        "    connection.createOffer().then(function (offer) { return connection.setLocalDescription(offer); })"
        "      .catch(function (e) { rtc.outcome = 'failed: ' + e; });"
        "  } catch (e) { rtc.outcome = 'refused: ' + e; } }"
        // A frame whose own script looks, loaded from a text.
        "rtc.framed = {};"
        "window.addEventListener('message', function (e) { rtc.framed[e.data.from] = e.data.kinds; });"
        "var ask = function (from) { return '<script>parent.postMessage({from: \\'' + from + '\\', kinds: '"
        "  + 'typeof RTCPeerConnection + typeof webkitRTCPeerConnection}, \\'*\\');</' + 'script>'; };"
        "var text = document.createElement('iframe'); text.srcdoc = ask('text'); document.body.appendChild(text);");
    // Ends on any outcome or on the first traffic, so a leak ends the wait at once instead of
    // running into the time limit. What received() drains here stays in its total for the checks
    // below.
    ASSERT_TRUE(VelmorTest::pumpQtUntil(
        [&] { return pageValue("rtc.outcome") != "pending" || udp.received() > 0 || tcp.received() > 0; },
        std::chrono::seconds(30)));
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return pageValue("Object.keys(rtc.framed).length") == 1; },
                                        std::chrono::seconds(30)))
        << pageValue("rtc.framed");
    // The frame joins two typeof results without a separator, so both constructors missing reads
    // "undefinedundefined".
    EXPECT_EQ(pageValue("rtc.framed"), (JsonValue{{"text", "undefinedundefined"}}));
    // Gathering ends only after the servers were asked; datagrams and
    // connections sent by then wait on the listeners.
    EXPECT_EQ(udp.received(), 0u) << "STUN or TURN datagrams reached the listener";
    EXPECT_EQ(tcp.received(), 0u) << "a TURN connection reached the listener";
    // Stricter than silence on the sockets: "refused", "failed" or "gathered" would each mean that
    // some window still offered a constructor.
    EXPECT_EQ(pageValue("rtc.outcome"), "unavailable");
    // Collected from the four window references before any connection is tried. A name counts only
    // if its value is not undefined, so a property left in place but emptied passes.
    EXPECT_EQ(pageValue("rtc.names"), JsonValue::array());
}
