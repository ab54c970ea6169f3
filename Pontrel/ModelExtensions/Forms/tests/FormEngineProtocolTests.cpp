// The engine's message protocol and its event bus over a recording
// executor, the real JSON service and Halvik's real queues: quoting,
// routing and its failures, the bus's registration, engine events reaching
// the app only, app events reaching the engine and the app, and what the
// weak links leave working once the executor or the bus is gone.

#include "Pontrel/ModelExtensions/Forms/FormEngineEventBus.h"
#include "Pontrel/ModelExtensions/Forms/tests/RecordingJavascriptExecutor.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/WorkQueues.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using PontrelFormsTest::RecordingJavascriptExecutor;

namespace {

// Collects what a dispatcher delivers and on which queue it ran.
template <class E>
class ProtocolEventSink {
public:
    // The handler captures this, so the sink has to stay where it was built for as long as it is
    // subscribed.
    explicit ProtocolEventSink(const std::shared_ptr<Pontrel::FormEngineDispatcher<E>>& dispatcher)
    {
        subscription_ = dispatcher->subscribe([this](const std::shared_ptr<E>& event) {
            // Deliveries run on the background queue while the test reads from its own thread,
            // hence the lock. Both lists grow under the same lock, so the entry at one position in
            // each describes the same delivery.
            std::lock_guard<std::mutex> hold(mutex_);
            events_.push_back(event);
            onBackground_.push_back(Halvik::WorkQueues::Background()->isCurrentlyRunningOnThisQueue());
        });
        dispatcher_ = dispatcher;
    }
    // The sink holds its own reference to the dispatcher, so there is still one to unsubscribe
    // from after a test has released the bus.
    ~ProtocolEventSink() { dispatcher_->unsubscribe(subscription_); }

    // Returns a copy taken under the lock, so a caller can walk through it while further events
    // arrive.
    std::vector<std::shared_ptr<E>> events() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return events_;
    }
    std::vector<bool> onBackground() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return onBackground_;
    }
    // Returns once at least count events are there. It cannot show that no more will follow; a
    // test that wants exactly one drains the background queue afterwards and counts again.
    bool waitFor(std::size_t count) const
    {
        return VelmorTest::waitUntil([&] { return events().size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<E>> events_;
    std::vector<bool> onBackground_;
    std::shared_ptr<Pontrel::FormEngineDispatcher<E>> dispatcher_;
    std::shared_ptr<Halvik::Subscription<std::shared_ptr<E>>> subscription_;
};

// Lets pending deliveries finish. Without it an empty sink would prove nothing, since an event
// could still be waiting on the queue.
bool backgroundDrained()
{
    return VelmorTest::drainQueues({Halvik::WorkQueues::Background()});
}

// The text inside a toJSString literal, unescaped again.
std::string unquotedLiteral(const std::string& literal)
{
    // Starts at 1 and stops before the last character, which leaves out the enclosing quotes.
    std::string text;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '\\') {
            // Moving on here consumes the escaped character too. In C:\\new the second backslash
            // is taken with the first, giving one backslash, and the n after it stays a letter
            // instead of becoming a line feed.
            const char next = literal[++i];
            text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            text += literal[i];
        }
    }
    return text;
}

// The fixture owns the executor, because the bus has only a weak link to it. Without this member
// the executor would be gone as soon as setup returned, and nothing would be recorded.
class FormEngineProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        executor = std::make_shared<RecordingJavascriptExecutor>();
        bus = Pontrel::FormEngineEventBus::make(executor);
    }

    std::shared_ptr<RecordingJavascriptExecutor> executor;
    std::shared_ptr<Pontrel::FormEngineEventBus> bus;
};

} // namespace

TEST(FormEngineQuoting, EscapesBackslashQuotesAndLineBreaksOnly)
{
    struct Case {
        std::string text;
        std::string literal;
    };
    // The third row is the two characters \" and becomes \\\" between the quotes: each character
    // is escaped by itself. The last row shows what passes unchanged, namely letters beyond ASCII,
    // U+2028, a tab and a closing script tag.
    const Case cases[] = {
        {"", "''"},
        {"'", "'\\''"},
        {"\\\"", "'\\\\\\\"'"},
        {"say \"hi\"", "'say \\\"hi\\\"'"},
        {"line1\r\nline2\n", "'line1\\r\\nline2\\n'"},
        {"C:\\Temp\\new", "'C:\\\\Temp\\\\new'"},
        {"Gr\u00fc\u00dfe \U0001D11E\u2028\t</script>", "'Gr\u00fc\u00dfe \U0001D11E\u2028\t</script>'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pontrel::toJSString(c.text), c.literal) << c.text;
        // Checks the helper against the same pairs, since a later test relies on it to read back
        // what was sent to the engine.
        EXPECT_EQ(unquotedLiteral(c.literal), c.text);
    }
}

TEST_F(FormEngineProtocolTest, RegistersTheEventAndLogHandlersAndEveryMemberUnderItsName)
{
    const std::vector<std::string> names = {
        "onNavigationRequiresRefresh", "onFormWillEnterDetailView", "onFormWillExitDetailView",
        "onWorkflowButtonsRequireRefresh", "onDetailViewButtonsRequireRefresh", "onWorkflowButtonClicked",
        "onDetailButtonClicked", "onSaveRequested", "onDiscardRequested", "onOpenFormRequested",
        "onCreateLinkedFormRequested", "onBarcodeScannerRequested", "onGeolocationAddressRequested",
        "onGeolocationCurrentLocationRequested", "onAssignRequested", "onSearchRequested", "onFormCloseRequested",
        "onUpdateDetailViewErrorState", "onPresentMapRequested", "onUserSearchRequested", "onToolbarHideRequested",
        "onToolbarShowRequested", "onFormLibrariesRequested", "onOpenFileDataRequested", "onDialogShown",
        "onAllDialogsHidden"};
    // Equal sizes together with a find for each name mean that the table holds these names and no
    // others. A new dispatcher on the bus has to be added to this list.
    ASSERT_EQ(bus->dispatchers().size(), names.size());
    // Collects the addresses, so that one dispatcher registered under two names would leave fewer
    // distinct entries than names.
    std::set<const void*> distinct;
    for (const auto& name : names) {
        const auto found = bus->dispatchers().find(name);
        ASSERT_NE(found, bus->dispatchers().end()) << name;
        EXPECT_EQ(found->second->eventName(), name);
        EXPECT_EQ(found->second->owner().value(), bus) << name;
        distinct.insert(found->second.get());
    }
    EXPECT_EQ(distinct.size(), names.size());
    // The table holds pointers to the base type, so the member is converted to that type before
    // the addresses are compared. This ties the name to the bus's own member and not just to some
    // dispatcher with that name.
    EXPECT_EQ(bus->dispatchers().at("onSaveRequested").get(),
              static_cast<Pontrel::FormEngineDispatcherType*>(bus->onSaveRequested.get()));
    EXPECT_EQ(bus->dispatchers().at("onAllDialogsHidden").get(),
              static_cast<Pontrel::FormEngineDispatcherType*>(bus->onAllDialogsHidden.get()));

    std::vector<std::string> handlers;
    for (const auto& [name, handler] : bus->messageHandlers) {
        handlers.push_back(name);
    }
    EXPECT_EQ(handlers, (std::vector<std::string>{"event", "log"}));
}

TEST_F(FormEngineProtocolTest, MalformedMessagesLogTheirErrorReplyNothingAndChangeNoTable)
{
    struct Case {
        std::string message;
        std::string error; // the whole logged text
    };
    // The rows follow a message through its stages: parsing, the message name, its handler, the
    // event name, its dispatcher, the event's data. [1,2] is valid JSON but no object and gets the
    // parsing error. "Event" finds no handler because names are matched with their case.
    const Case cases[] = {
        {"not json", "Unexpected error parsing json from event. Json: not json"},
        {"[1,2]", "Unexpected error parsing json from event. Json: [1,2]"},
        {"{}", "Message unexpectly had no messageName. Json: {}"},
        {R"({"messageName":7})", R"(Message unexpectly had no messageName. Json: {"messageName":7})"},
        {R"({"messageName":"nope"})",
         R"(Could not find a message handler for messageName=nope. Json: {"messageName":"nope"})"},
        {R"({"messageName":"Event"})",
         R"(Could not find a message handler for messageName=Event. Json: {"messageName":"Event"})"},
        {R"({"messageName":"event"})", "Event had no name"},
        {R"({"messageName":"event","eventName":3})", "Event had no name"},
        {R"({"messageName":"event","eventName":"onNothing"})", "Could not find dispatcher for onNothing"},
        {R"({"messageName":"event","eventName":"onSaveRequested"})", "Could not find event object inside wrapper"},
        {R"({"messageName":"event","eventName":"onSaveRequested","data":[1]})",
         "Could not find event object inside wrapper"},
    };
    // Listens to the very event that the last two rows name, so a delivery in spite of the bad
    // data would be seen.
    ProtocolEventSink<Pontrel::SaveRequestedEvent> saves(bus->onSaveRequested);
    for (const Case& c : cases) {
        // A fresh capture for each row, so the count of one below covers this message alone.
        VelmorTest::HalvikLogCapture log;
        EXPECT_EQ(bus->dispatchMessageFromFormEngine(c.message), std::nullopt) << c.message;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.message;
        // After the "[function():line] " the log lines start with.
        const auto& line = lines[0].message;
        // Cuts after the first "] ": from "[f():12] Event had no name" the text "Event had no
        // name" is left, which must equal the expected text in full.
        EXPECT_EQ(line.substr(line.find("] ") + 2), c.error);
        EXPECT_EQ(lines[0].level, Halvik::ErrorLevel::error);
    }
    // A lookup that fails must not leave an entry behind, as indexing a std::map with an unknown
    // name would.
    EXPECT_EQ(bus->messageHandlers.size(), 2u);
    EXPECT_EQ(bus->dispatchers().size(), 26u);
    ASSERT_TRUE(backgroundDrained());
    EXPECT_TRUE(saves.events().empty());
    EXPECT_TRUE(executor->calls().empty());
}

TEST_F(FormEngineProtocolTest, AnEngineEventReachesItsSubscriberOnceOnBackgroundAndIsNeverEchoed)
{
    ProtocolEventSink<Pontrel::AssignRequestedEvent> assigns(bus->onAssignRequested);
    ProtocolEventSink<Pontrel::SaveRequestedEvent> saves(bus->onSaveRequested);
    const auto reply = bus->dispatchMessageFromFormEngine(
        R"({"messageName":"event","eventName":"onAssignRequested",
            "data":{"userOrGroupId":42,"assigneeName":"Ann","result":{"deferredRegistrationIndex":5}}})");
    EXPECT_EQ(reply, std::nullopt);
    // Waiting gives the first delivery time to arrive; draining then lets a second one show itself
    // before the events are counted.
    ASSERT_TRUE(assigns.waitFor(1));
    ASSERT_TRUE(backgroundDrained());
    const auto events = assigns.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(assigns.onBackground(), std::vector<bool>{true});
    EXPECT_EQ(events[0]->userOrGroupId(), 42);
    EXPECT_EQ(events[0]->assigneeName(), "Ann");
    ASSERT_TRUE(events[0]->result());
    EXPECT_EQ(events[0]->result()->deferredRegistrationIndex, 5);
    EXPECT_TRUE(saves.events().empty());
    // An event from the engine is not passed back to it as a script.
    EXPECT_TRUE(executor->calls().empty());
}

TEST_F(FormEngineProtocolTest, AnAppEventGoesToTheEngineAsOneQuotedStringAndToLocalSubscribers)
{
    ProtocolEventSink<Pontrel::DetailButtonClickedEvent> clicks(bus->onDetailButtonClicked);
    // The text has both kinds of quote, so it is escaped twice on its way: once as JSON and once
    // as a JavaScript literal.
    const Halvik::JsonObject button = {{"id", "done"}, {"text", "It's \"done\""}, {"visible", true}};
    const auto event
        = std::make_shared<Pontrel::DetailButtonClickedEvent>("row-1", Pontrel::FormEngineButtonState(button));
    bus->onDetailButtonClicked->dispatch(event);

    // Read without any waiting, so the script has to be with the executor by the time dispatch
    // returns. The local subscriber is served later, on a queue.
    const auto calls = executor->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, RecordingJavascriptExecutor::Operation::any);
    const std::string head = "formEngine.eventBus.onDetailButtonClicked.dispatchFromApp('";
    const auto& script = calls[0].script;
    ASSERT_EQ(script.rfind(head, 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 2), "')");
    // The head ends with the opening quote, so the literal starts at its last character. The
    // length leaves out the closing bracket: with a head of 10 and a script of 15 characters, 5
    // are taken from position 9, up to and including the closing quote.
    const auto literal = script.substr(head.size() - 1, script.size() - head.size());
    // The service writes indented text: its line feeds arrive escaped.
    EXPECT_EQ(literal.find('\n'), std::string::npos);
    EXPECT_NE(literal.find("\\n"), std::string::npos);
    // Comparing parsed values keeps the test free of the indentation and the order of members that
    // the service chooses.
    const auto sent = Halvik::JsonValue::parse(unquotedLiteral(literal));
    EXPECT_EQ(sent, Halvik::JsonValue({{"detailId", "row-1"}, {"buttonState", button}}));

    ASSERT_TRUE(clicks.waitFor(1));
    // The local subscriber gets the same object that was dispatched, not one rebuilt from the
    // JSON.
    EXPECT_EQ(clicks.events()[0], event);
}

TEST_F(FormEngineProtocolTest, WithoutExecutorOrBusAppEventsStillReachLocalSubscribersAndSendNothing)
{
    const Pontrel::FormEngineButtonState button(Halvik::JsonObject{{"id", "save"}});
    {
        SCOPED_TRACE("executor released");
        ProtocolEventSink<Pontrel::WorkflowButtonClickedEvent> clicks(bus->onWorkflowButtonClicked);
        // If the bus held the executor strongly, it would live on after the reset and the rest of
        // this block would not test a missing executor.
        const std::weak_ptr<RecordingJavascriptExecutor> gone = executor;
        executor.reset();
        ASSERT_TRUE(gone.expired());
        bus->onWorkflowButtonClicked->dispatch(std::make_shared<Pontrel::WorkflowButtonClickedEvent>(button));
        ASSERT_TRUE(clicks.waitFor(1));
    }
    {
        SCOPED_TRACE("bus released");
        // The recorder stays alive here, so the absence of calls comes from the released bus and
        // not from a missing executor.
        auto recorder = std::make_shared<RecordingJavascriptExecutor>();
        auto ownBus = Pontrel::FormEngineEventBus::make(recorder);
        // This reference keeps the dispatcher alive beyond the bus that made it.
        const auto dispatcher = ownBus->onWorkflowButtonClicked;
        ProtocolEventSink<Pontrel::WorkflowButtonClickedEvent> clicks(dispatcher);
        ownBus.reset();
        EXPECT_FALSE(dispatcher->owner().value());
        dispatcher->dispatch(std::make_shared<Pontrel::WorkflowButtonClickedEvent>(button));
        ASSERT_TRUE(clicks.waitFor(1));
        EXPECT_TRUE(recorder->calls().empty());
    }
    {
        SCOPED_TRACE("outside a bus");
        // A dispatcher made by itself has an empty name and no owner, and still serves its
        // subscribers.
        const auto dispatcher = std::make_shared<Pontrel::FormEngineDispatcher<Pontrel::WorkflowButtonClickedEvent>>();
        EXPECT_EQ(dispatcher->eventName(), "");
        EXPECT_FALSE(dispatcher->owner().value());
        ProtocolEventSink<Pontrel::WorkflowButtonClickedEvent> clicks(dispatcher);
        dispatcher->dispatch(std::make_shared<Pontrel::WorkflowButtonClickedEvent>(button));
        ASSERT_TRUE(clicks.waitFor(1));
    }
}

TEST_F(FormEngineProtocolTest, AHandlerWrittenUnderANameReplacesTheBusesAndGivesTheReply)
{
    ProtocolEventSink<Pontrel::SaveRequestedEvent> saves(bus->onSaveRequested);
    std::vector<Halvik::JsonObject> seen;
    // Writing under an existing name takes the place of the bus's own handler, and what the new
    // one returns becomes the reply. It refers to seen, so no message may be dispatched after this
    // test's body ends.
    bus->messageHandlers["event"] = [&seen](const Halvik::JsonObject& json) -> std::optional<std::string> {
        seen.push_back(json);
        return "handled";
    };
    // The message is complete, with an object as its data, so the bus's own handler would have
    // delivered it. The empty sink at the end thus shows that this handler did not run as well.
    const std::string message = R"({"messageName":"event","eventName":"onSaveRequested","data":{}})";
    EXPECT_EQ(bus->dispatchMessageFromFormEngine(message), "handled");
    ASSERT_EQ(seen.size(), 1u);
    // A handler receives the whole message with its names, not just the object under "data".
    EXPECT_EQ(seen[0], Halvik::JsonValue::parse(message).get<Halvik::JsonObject>());
    ASSERT_TRUE(backgroundDrained());
    EXPECT_TRUE(saves.events().empty());
}
