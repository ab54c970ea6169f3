// The forms engine's log: entries kept to the latest 200 from any number of
// threads, their levels and descriptions, fatal entries announced on the
// bridge bus, and an engine "log" message reaching the core's log channel
// through the application's own manager.

#include "Pontrel/ModelExtensions/Forms/FormEngineEventBus.h"
#include "Pontrel/ModelExtensions/Forms/FormFatalErrorEvent.h"
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogMessage.h"
#include "Pontrel/ModelExtensions/Forms/tests/RecordingJavascriptExecutor.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Async/WorkQueues.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keys missing from the object stay missing in the entry, which is how the tests below reach the
// defaults for an absent level, category or message.
std::shared_ptr<Pontrel::FormLogMessage> logEntry(Halvik::JsonObject json)
{
    return std::make_shared<Pontrel::FormLogMessage>(std::move(json));
}

// Each test gets a manager with an empty list, a limit of 200 and a bus of its own. Fatal
// announcements travel from the manager over that bus into the fatal list, which the tests read
// through fatalMessages().
class FormLogManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        bus = std::make_shared<Pontrel::BridgeEventBus>();
        manager = std::make_shared<Pontrel::FormLogManager>(std::make_shared<Pontrel::FormLogManager::Entries>(), 200,
                                                            bus);
        // The callback captures this and may run on another thread than the test, so it appends
        // under the mutex, and the subscription is kept so that TearDown can end it before the
        // fixture's members go.
        fatalSubscription = bus->onFormFatalError->subscribe([this](const auto& event) {
            std::lock_guard<std::mutex> hold(mutex);
            fatal.push_back(event->message);
        });
    }
    void TearDown() override { bus->onFormFatalError->unsubscribe(fatalSubscription); }

    std::vector<std::string> fatalMessages()
    {
        // The queue is drained before the mutex is taken. The callback needs the same mutex, so
        // draining while holding it would leave both sides waiting.
        EXPECT_TRUE(VelmorTest::drainQueues({Halvik::defaultEventQueue()}));
        std::lock_guard<std::mutex> hold(mutex);
        return fatal;
    }

    std::shared_ptr<Pontrel::BridgeEventBus> bus;
    std::shared_ptr<Pontrel::FormLogManager> manager;
    std::shared_ptr<Halvik::Subscription<std::shared_ptr<Pontrel::FormFatalErrorEvent>>> fatalSubscription;
    std::mutex mutex;
    std::vector<std::string> fatal;
};

} // namespace

TEST_F(FormLogManagerTest, KeepsTheLatestTwoHundredOldestFirst)
{
    EXPECT_EQ(manager->allEntriesAsString(), "");
    // The loop runs 201 times, from m0 to m200, one more than the limit, so exactly m0 has to fall
    // out.
    for (int i = 0; i <= 200; ++i) {
        manager->log(logEntry({{"message", "m" + std::to_string(i)}}));
    }
    const auto entries = manager->allLogEntries();
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries.front()->message(), "m1");
    EXPECT_EQ(entries.back()->message(), "m200");
    const auto text = manager->allEntriesAsString();
    EXPECT_EQ(text.rfind("[DEBUG] [<unset>] m1\n[DEBUG] [<unset>] m2\n", 0), 0u);
    // The 23 characters are the line break before the last entry plus the 22 of "[DEBUG] [<unset>]
    // m200". The text therefore ends with the entry itself and no trailing line break.
    EXPECT_EQ(text.substr(text.size() - 23), "\n[DEBUG] [<unset>] m200");
    manager->clear();
    EXPECT_TRUE(manager->allLogEntries().empty());
    EXPECT_EQ(manager->allEntriesAsString(), "");
}

TEST_F(FormLogManagerTest, LevelsDecideTheLogLineAndOnlyFatalIsAnnounced)
{
    struct Case {
        Halvik::JsonObject entry;
        int loggedLevel;
        std::string message;
        std::string category;
        bool fatal;
    };
    // A level counts only when it is a number: "4" as text is logged as 1 and not announced.
    // 4294967298 is 2^32 + 2, so cutting it to 32 bits would give 2; INT_MAX shows that it is
    // clamped instead. Levels 12 and INT_MAX lie above 4 and are still not fatal.
    const std::vector<Case> cases = {
        {{{"level", 4}}, 4, "<unset>", "<unset>", true},
        {{{"level", 4}, {"message", "engine stopped"}, {"category", "Boot"}}, 4, "engine stopped", "Boot", true},
        {{{"message", "no level"}}, 1, "no level", "<unset>", false},
        {{{"level", "4"}, {"message", "text level"}}, 1, "text level", "<unset>", false},
        {{{"level", 2}, {"category", 5}}, 2, "<unset>", "<unset>", false},
        {{{"level", 12}}, 12, "<unset>", "<unset>", false},
        {{{"level", -1}}, -1, "<unset>", "<unset>", false},
        {{{"level", 4294967298LL}}, INT_MAX, "<unset>", "<unset>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Halvik::JsonValue(c.entry).dump());
        VelmorTest::HalvikLogCapture log;
        // The fatal list grows over the whole table, so each row compares with the count taken
        // just before its own entry.
        const auto before = fatalMessages().size();
        manager->log(logEntry(c.entry));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level.rawValue(), c.loggedLevel);
        EXPECT_EQ(lines[0].message, c.message);
        EXPECT_EQ(lines[0].category, c.category);
        const auto fatal = fatalMessages();
        ASSERT_EQ(fatal.size(), before + (c.fatal ? 1 : 0));
        if (c.fatal) {
            EXPECT_EQ(fatal.back(), c.message);
        }
        // The stored entry keeps its JSON as given, including a level that was clamped or ignored
        // for the log line.
        EXPECT_EQ(manager->allLogEntries().back()->json(), c.entry);
    }
}

TEST_F(FormLogManagerTest, DescriptionsNameTheLevelCategoryAndMessage)
{
    struct Case {
        Halvik::JsonObject entry;
        const char* description;
    };
    // 3.0 is read as level 3, while "3" and false are not numbers and fall back to DEBUG. Numbers
    // without a name, such as 7 and 9, give UNKNOWN rather than the default.
    const std::vector<Case> cases = {
        {{{"level", 9}, {"message", "m"}}, "[UNKNOWN] [<unset>] m"},
        {{}, "[DEBUG] [<unset>] <unset>"},
        {{{"level", 0}, {"category", "Pages"}, {"message", "x"}}, "[TRACE] [Pages] x"},
        {{{"level", 2}, {"category", "Pages"}, {"message", "x"}}, "[WARN] [Pages] x"},
        {{{"level", 3.0}}, "[ERROR] [<unset>] <unset>"},
        {{{"level", 4}}, "[FATAL] [<unset>] <unset>"},
        {{{"level", 7}}, "[UNKNOWN] [<unset>] <unset>"},
        {{{"level", "3"}}, "[DEBUG] [<unset>] <unset>"},
        {{{"level", false}}, "[DEBUG] [<unset>] <unset>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logEntry(c.entry)->description(), c.description) << Halvik::JsonValue(c.entry).dump();
    }
    manager->log(logEntry({{"level", 2}, {"message", "a"}}));
    manager->log(logEntry({{"category", "C"}, {"message", "b"}}));
    EXPECT_EQ(manager->allEntriesAsString(), "[WARN] [<unset>] a\n[DEBUG] [C] b");
}

TEST_F(FormLogManagerTest, EightThreadsLoggingAtOnceLeaveExactlyTheLimit)
{
    // The 4000 entries go to a null backend instead of the test's output. The previous backend
    // returns only after the joins, when no thread logs any more.
    const auto previous = Halvik::Log::backend();
    Halvik::Log::setBackend(std::make_shared<Halvik::NullBackend>());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 500; ++i) {
                manager->log(logEntry({{"message", std::to_string(t) + ":" + std::to_string(i)}}));
                // Each thread also reads the whole text ten times, at i = 0, 50 and so on to 450,
                // so that reading overlaps with other threads adding and dropping entries.
                if (i % 50 == 0) {
                    (void)manager->allEntriesAsString();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Halvik::Log::setBackend(previous);
    EXPECT_EQ(manager->allLogEntries().size(), 200u);
}

TEST(FormEngineLogMessages, ALogMessageRepliesAtOnceThenReachesTheCoreChannelOfItsCategory)
{
    VelmorTest::useShippedResources();
    Pontrel::InteropInit::load();
    // This is the application's shared manager, not a fixture's own, so it is cleared before and
    // after to keep entries from passing between tests.
    const auto logManager = Pontrel::ApplicationServices::instance()->managers->formLogManager;
    logManager->clear();
    VelmorTest::CoreLogCapture coreLog;
    const auto bus = Pontrel::FormEngineEventBus::make(std::make_shared<PontrelFormsTest::RecordingJavascriptExecutor>());

    // Held back until the reply is in: the entry is a task of its own.
    Halvik::WorkQueues::Background()->suspend();
    EXPECT_EQ(bus->dispatchMessageFromFormEngine(
                  R"({"messageName":"log","level":2,"category":"Pages","message":"page two shown"})"),
              std::nullopt);
    EXPECT_EQ(bus->dispatchMessageFromFormEngine(
                  R"({"messageName":"log","level":12,"category":"PagesTooHigh","message":"dropped"})"),
              std::nullopt);
    EXPECT_TRUE(coreLog.onChannel("Pages").empty());
    EXPECT_TRUE(logManager->allLogEntries().empty());
    // The checks since the suspend are EXPECTs, which do not leave the test on failure, so the
    // shared queue is resumed even when one of them fails.
    Halvik::WorkQueues::Background()->unsuspend();

    // Both entries are waited for, since the manager keeps the one with level 12 too; only the
    // core's channel goes without it.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return logManager->allLogEntries().size() == 2; }));
    const auto lines = coreLog.onChannel("Pages");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "WARN");
    EXPECT_EQ(lines[0].message, "page two shown");
    EXPECT_TRUE(coreLog.onChannel("PagesTooHigh").empty());
    logManager->clear();
}
