/*
 * Exercises the Bluetooth value types, the events built from them and the shared dispatchers of
 * BTEventBus. The model tests build plain local objects and check equality, lookup and conversion
 * on the test thread. The bus tests dispatch on the test thread but observe on a work queue, so
 * they wait for a count before they look at what arrived. Dispatchers belong to the whole process:
 * the ordering test therefore unsubscribes, and the replacement test puts the first dispatcher
 * back.
 */
#include "Halvik/Platform/Bluetooth/BTEventBus.h"
#include "Halvik/Platform/Bluetooth/BTModel.h"
#include "Halvik/Platform/Bluetooth/tests/BTEventRecorder.h"
#include "TestSupport/LogCapture.h"

#include <boost/uuid/random_generator.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace Halvik;

TEST(BluetoothModel, PeripheralsAreEqualOnlyByPresentUuids)
{
    const auto uuid = boost::uuids::random_generator()();
    BTPeripheral a(std::nullopt), b(std::nullopt);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == a) << "without a UUID a peripheral equals nothing, itself included";
    EXPECT_TRUE(BTPeripheral(uuid) == *BTPeripheral::platformSpecificInstance(uuid));
    EXPECT_FALSE(BTPeripheral(uuid) == BTPeripheral(boost::uuids::random_generator()()));
    EXPECT_FALSE(BTPeripheral(uuid) == a);
    EXPECT_TRUE(BTService(uuid) == BTService(uuid));
}

TEST(BluetoothModel, FindActiveCharacteristicSearchesTheFirstServiceOnly)
{
    // exchange switches debug logging on and hands back the former value, which the last line
    // restores because the flag is shared with the other tests.
    const bool debugWas = Log::debugEnabled.exchange(true);
    VelmorTest::HalvikLogCapture log;
    boost::uuids::random_generator make;
    const auto inFirst = make(), inSecond = make();
    BTPeripheral peripheral(make());
    EXPECT_EQ(peripheral.findActiveCharacteristic(inFirst), nullptr);
    EXPECT_EQ(log.matching("Services count 0!").size(), 1u);

    auto first = std::make_shared<BTService>(make());
    auto second = std::make_shared<BTService>(make());
    // The two UUIDs differ only in which service holds them, so a null result for inSecond can
    // come only from a search that ends at the first service.
    first->characteristics->push_back(std::make_shared<BTCharacteristic>(inFirst));
    second->characteristics->push_back(std::make_shared<BTCharacteristic>(inSecond));
    peripheral.services = {first, second};
    ASSERT_NE(peripheral.findActiveCharacteristic(inFirst), nullptr);
    EXPECT_EQ(peripheral.findActiveCharacteristic(inFirst)->uuid, inFirst);
    EXPECT_EQ(peripheral.findActiveCharacteristic(inSecond), nullptr);
    EXPECT_EQ(peripheral.findActiveCharacteristic(std::nullopt), nullptr);
    // The list of characteristics is itself optional. A service without one must give null from
    // the lookup instead of being dereferenced.
    first->characteristics.reset();
    EXPECT_EQ(peripheral.findActiveCharacteristic(inFirst), nullptr);
    EXPECT_EQ(log.matching("Services count 0!").size(), 1u) << "only the empty list logs";
    Log::debugEnabled = debugWas;
}

TEST(BluetoothModel, ActivationResultsFromRawValues)
{
    // 0 to 5 are the mapped values. 6 is the first one past them, and 42 and -1 lie further
    // outside; these must give no value and not an enum cast from an unknown number.
    const std::vector<std::pair<int, std::optional<BTPlatformActivationResult>>> table = {
        {0, BTPlatformActivationResult::on},
        {1, BTPlatformActivationResult::off},
        {2, BTPlatformActivationResult::appUnauthorised},
        {3, BTPlatformActivationResult::appUnauthorisedLocation},
        {4, BTPlatformActivationResult::hardwareUnavailable},
        {5, BTPlatformActivationResult::bluetoothSwitchedOff},
        {6, std::nullopt},
        {42, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [raw, expected] : table) {
        EXPECT_EQ(btPlatformActivationResult(raw), expected) << raw;
    }
}

TEST(BluetoothModel, EventFields)
{
    const auto peripheral = std::make_shared<BTPeripheral>(boost::uuids::random_generator()());
    BTCentralFailedToConnect event(peripheral, 3);
    EXPECT_TRUE(event.isForConnectionId(3));
    EXPECT_FALSE(event.isForConnectionId(4));
    // An absent id on either side matches nothing: the event's 3 against nullopt is false, and so
    // is nullopt against 3 once the event's own id is reset.
    EXPECT_FALSE(event.isForConnectionId(std::nullopt));
    event.connectionId.reset();
    EXPECT_FALSE(event.isForConnectionId(3));

    BTPeripheralCharacteristicFinishedReadingEvent reading(peripheral, nullptr, nullptr);
    EXPECT_EQ(reading.expectedChecksum, std::string());
    EXPECT_EQ(reading.actualChecksum, std::string());

    const auto characteristic = std::make_shared<BTCharacteristic>(boost::uuids::random_generator()());
    BTPeripheralCharacteristicWrittenEvent written(peripheral, characteristic);
    // The event takes the UUID from the characteristic it is given, so the two cannot be passed in
    // disagreement.
    EXPECT_EQ(written.characteristicUuid, characteristic->uuid);
}

TEST(BluetoothEventBus, CentralEventsArriveInOrderOneAtATimeOnTheCentralQueue)
{
    // Held by shared_ptr and captured by value, so a handler that runs late still has live memory.
    // The two atomics stay outside the mutex, because taking it around the whole handler would
    // itself prevent the overlap being looked for.
    struct Seen {
        std::mutex mutex;
        std::vector<std::int64_t> ids;
        std::vector<std::string> queues;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
    };
    auto seen = std::make_shared<Seen>();
    auto subscription = BTEventBus::centralFinalisedConnection()->subscribe(
        [seen](const std::shared_ptr<BTCentralFinalisedConnection>& event) {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // handler is still inside. The yield that follows widens the window in which a second
            // one could enter.
            if (seen->inside.fetch_add(1) != 0) {
                seen->overlapped = true;
            }
            std::this_thread::yield();
            {
                std::lock_guard guard(seen->mutex);
                seen->ids.push_back(*event->connectionId);
                auto* queue = OperationQueue::current();
                seen->queues.push_back(queue ? queue->name() : "");
            }
            seen->inside.fetch_sub(1);
        });
    constexpr int count = 200;
    for (int i = 0; i < count; ++i) {
        // The loop index serves as connection id, so the order of dispatch can be read back from
        // the ids.
        BTEventBus::centralFinalisedConnection()->dispatch(std::make_shared<BTCentralFinalisedConnection>(nullptr, i));
    }
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
        std::lock_guard guard(seen->mutex);
        return seen->ids.size() == count;
    }));
    subscription->unsubscribe();
    EXPECT_FALSE(seen->overlapped);
    std::lock_guard guard(seen->mutex);
    // ids[i] == i for all 200 entries rules out a lost, doubled or swapped event in one pass.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(seen->ids[i], i);
        EXPECT_EQ(seen->queues[i], "BTCentralManager");
    }
}

TEST(BluetoothEventBus, PeripheralEventsUseTheSharedEventQueue)
{
    // The recorder is set up before the dispatch, so that the single event has a listener when it
    // is sent.
    VelmorTest::BTEventRecorder<BTPeripheralCharacteristicReaderFailedEvent> recorder(
        BTEventBus::peripheralCharacteristicReaderFailed());
    EXPECT_EQ(BTEventBus::peripheralCharacteristicReaderFailed()->workQueue(), defaultEventQueue());
    BTEventBus::peripheralCharacteristicReaderFailed()->dispatch(
        std::make_shared<BTPeripheralCharacteristicReaderFailedEvent>(nullptr, nullptr));
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(recorder.queueNames().front(), "Event Queue");
}

// Many threads racing to a dispatcher nobody has made yet. Once any test of
// the process has made it the race is over, so a fresh child process runs
// it (threadsafe style: the child starts from scratch and runs only this
// test) and answers through its exit code.
TEST(BluetoothEventBus, ConcurrentFirstAccessMakesOneDispatcherAndOwnersMayReplaceIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Dispatcher = BTEventDispatcher<BTCentralReceivedBadChecksum>;
    // Returns how many threads got a dispatcher other than the first thread's. A null in the first
    // slot counts as one, since otherwise 32 nulls would agree and pass.
    const auto race = [] {
        constexpr int threads = 32;
        std::vector<std::shared_ptr<Dispatcher>> got(threads);
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&, i] {
                // Threads start one after another; spinning on the flag holds the early ones back
                // so that they ask at nearly the same moment.
                while (!go) {
                    std::this_thread::yield();
                }
                // Each thread writes only its own slot, and the vector is read after the joins, so
                // it needs no lock.
                got[i] = BTEventBus::centralReceivedBadChecksum();
            });
        }
        go = true;
        for (auto& worker : workers) {
            worker.join();
        }
        int differing = got.front() ? 0 : 1;
        for (const auto& dispatcher : got) {
            differing += dispatcher != got.front() ? 1 : 0;
        }
        return differing;
    };
    // A race may not show on one try, so three child processes each run it. The text is printed
    // for either outcome, which leaves the exit code to decide; _Exit skips static destructors
    // that could disturb it.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EXIT(
            {
                const int differing = race();
                std::fprintf(stderr, "%d threads got another dispatcher than the first\n", differing);
                std::fflush(stderr);
                std::_Exit(differing == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "threads got another dispatcher than the first")
            << "run " << run;
    }

    const auto first = BTEventBus::centralReceivedBadChecksum();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BTEventBus::centralReceivedBadChecksum(), first);
    auto replacement = std::make_shared<Dispatcher>(defaultEventQueue());
    BTEventBus::setCentralReceivedBadChecksum(replacement);
    EXPECT_EQ(BTEventBus::centralReceivedBadChecksum(), replacement);
    // Later tests in this process would otherwise go on using the replacement.
    BTEventBus::setCentralReceivedBadChecksum(first);
}
