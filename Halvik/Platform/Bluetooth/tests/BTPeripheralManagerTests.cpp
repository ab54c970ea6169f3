/*
 * Drives BTPeripheralManager from both ends: a test owner supplies blobs and markers, and a
 * loopback radio plays the centrals. Reads pull a blob out through a provider kept for each pair
 * of central and characteristic; writes push one in through a consumer, whose finished blob comes
 * out as an event on the default event queue. Requests are served only while advertising, so most
 * tests call advertise() first. Radio calls return futures, which the tests wait on before they
 * inspect the manager's tables. Time comes from a clock moved by hand, so timeouts are tested
 * without waiting.
 */
#include "Halvik/Platform/Bluetooth/BTPeripheralManager.h"
#include "Halvik/Platform/Bluetooth/tests/BTEventRecorder.h"
#include "Halvik/Platform/Bluetooth/tests/LoopbackPeripheralRadio.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/LogCapture.h"

#include <boost/uuid/random_generator.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

using namespace Halvik;
using VelmorTest::BTEventRecorder;
using VelmorTest::LoopbackCentral;
using VelmorTest::LoopbackPeripheralRadio;

namespace {

// Takes the string's full length, zero bytes included, but a literal has already been cut at its
// first zero byte when it became a std::string.
BytesPtr peripheralBytes(const std::string& text)
{
    return std::make_shared<BytesIOS>(ByteArray(text.begin(), text.end()));
}

// Null becomes an empty string, so a failed read shows up as a mismatch and not as a crash. Tests
// that must tell null from empty compare the pointer itself.
std::string peripheralText(const BytesPtr& bytes)
{
    return bytes ? std::string(bytes->byteArray().begin(), bytes->byteArray().end()) : std::string();
}

// The owner: a blob per characteristic (a counter in it changes per blob),
// markers per characteristic, and a record of what it was asked.
class PeripheralTestOwner : public BTPeripheralManagerDelegate {
public:
    void peripheralManagerRadioBecameInactive(const std::shared_ptr<BTPlatformActivationResultHolder>& holder) override
    {
        std::lock_guard guard(mutex);
        inactiveResults.push_back(holder->result);
    }
    BytesPtr bytesToProvide(const std::optional<BTUUID>&, const BTUUID& characteristic) override
    {
        std::lock_guard guard(mutex);
        ++asked;
        ++blobsMade;
        // The running number goes on the end of the text and counts across all centrals and
        // characteristics: the third blob made ends in "#3" whoever asked. It also makes the blob
        // longer, so 300 bytes become 302 with "#1".
        auto found = blobs.find(characteristic);
        const std::string base = found == blobs.end() ? std::string("blob") : found->second;
        return peripheralBytes(base + "#" + std::to_string(blobsMade));
    }
    BytesPtr bomMarkerForCharacteristic(const BTUUID&) override
    {
        std::lock_guard guard(mutex);
        ++asked;
        return peripheralBytes(bom);
    }
    BytesPtr eomMarkerForCharacteristic(const BTUUID& characteristic) override
    {
        std::lock_guard guard(mutex);
        ++asked;
        // A null end marker tells the manager that this characteristic has no framing, and each
        // write to it then counts as a whole blob.
        return withoutEnd.count(characteristic) ? nullptr : peripheralBytes(eom);
    }

    // Guards the records below, since the manager may call from several threads at once while the
    // test thread reads them. Do not hold it across a radio call that is waited for: the callbacks
    // take it too.
    std::mutex mutex;
    // Each marker has eight bytes. The end value adds four checksum digits, 12 bytes in all, and
    // so fits the smallest slice of 20.
    std::string bom = "\x11\x22\x33\x44\x55\x66\x77\x88";
    std::string eom = "\x99\xAA\xBB\xCC\xDD\xEE\x12\x34";
    std::map<BTUUID, std::string> blobs;
    std::set<BTUUID> withoutEnd;
    int asked = 0;
    int blobsMade = 0;
    std::vector<BTPlatformActivationResult> inactiveResults;
};

// Rebuilds manager and radio for each test; the owner and the clock are members and start fresh
// with the fixture.
class BluetoothPeripheral : public ::testing::Test {
protected:
    void SetUp() override { make(BTDefaultMaximumBlobSize); }
    void TearDown() override
    {
        manager.reset();
        radio.reset();
    }

    // Lets go of the old manager before replacing the radio it was built on. Owner and clock
    // survive the call, so the owner's counters run on and a test that calls this repeatedly has
    // to compare them with an earlier reading.
    void make(std::int64_t maximumBlobSize)
    {
        manager.reset();
        radio = std::make_shared<LoopbackPeripheralRadio>();
        manager = std::make_shared<BTPeripheralManager>(owner, radio, maximumBlobSize, clock.clock());
    }

    // Starting alone is not enough: the manager counts as advertising only after the radio has
    // reported itself active, hence the wait. The ASSERT leaves just this helper when it fails,
    // not the calling test.
    void advertise()
    {
        manager->startAdvertisingService("svc", service, {readable, readable2}, {writable, writable2}, reset);
        radio->reportState(true, BTPlatformActivationResult::on).wait();
        ASSERT_EQ(manager->state(), BTPeripheralManagerState::advertising);
    }

    // Every call makes a new UUID, and with it a central that has no transfers yet. The length is
    // the longest value the central takes; 20 equals the smallest slice the manager sends.
    BTCentralPtr central(std::int64_t length = 20)
    {
        return std::make_shared<LoopbackCentral>(boost::uuids::random_generator()(), length);
    }

    BytesPtr read(const BTCentralPtr& who, const BTUUID& characteristic)
    {
        return radio->read(who, characteristic).get();
    }

    // Reads one whole blob through a consumer with the owner's markers.
    std::shared_ptr<BTCharacteristicDataConsumer> readBlob(const BTCentralPtr& who, const BTUUID& characteristic,
                                                           int* reads = nullptr)
    {
        // Peripheral and characteristic are left null because rebuilding the blob needs only the
        // markers.
        auto consumer = std::make_shared<BTCharacteristicDataConsumer>(nullptr, nullptr, peripheralBytes(owner->bom),
                                                                       peripheralBytes(owner->eom));
        // The bound keeps a transfer that never completes from hanging the test. A null value also
        // ends the loop, so callers must check the consumer's state before they trust its bytes.
        // The count in reads includes both marker values but not a null read.
        for (int i = 0; i < 100000 && consumer->state != BTCharacteristicDataConsumerState::complete; ++i) {
            auto value = read(who, characteristic);
            if (!value) {
                break;
            }
            if (reads) {
                ++*reads;
            }
            consumer->updateCharacteristic(value);
        }
        return consumer;
    }

    // Plays the sending central, using a provider to cut the blob just as the manager does for
    // reads. The writes are queued without waiting in between; the begin marker guarantees at
    // least one value, so the last future is valid when it is waited for.
    void writeBlob(const BTCentralPtr& who, const BTUUID& characteristic, const std::string& blob)
    {
        BTCharacteristicDataProvider provider(nullptr, nullptr, peripheralBytes(owner->bom),
                                              peripheralBytes(owner->eom), peripheralBytes(blob));
        std::future<void> last;
        while (auto value = provider.getNextBytes()) {
            last = radio->write(who, characteristic, value);
        }
        last.wait();
    }

    int asked()
    {
        std::lock_guard guard(owner->mutex);
        return owner->asked;
    }

    // Must stay above the UUIDs: members are initialised in the order of declaration, and their
    // initialisers call it.
    boost::uuids::random_generator makeUuid;
    const BTUUID service = makeUuid(), readable = makeUuid(), readable2 = makeUuid(), writable = makeUuid(),
                 writable2 = makeUuid(), reset = makeUuid(), unpublished = makeUuid();
    VelmorTest::BTHandClock clock;
    std::shared_ptr<PeripheralTestOwner> owner = std::make_shared<PeripheralTestOwner>();
    std::shared_ptr<LoopbackPeripheralRadio> radio;
    std::shared_ptr<BTPeripheralManager> manager;
};

} // namespace

TEST_F(BluetoothPeripheral, ConstructionWithoutAServiceIsRefused)
{
    // Both constructors that take only an owner must throw. ADD_FAILURE records one that gets
    // through without leaving the loop, so the second is still tried.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { BTPeripheralManager refused(owner); },
             [&] { PeripheralManager front(owner); },
         }) {
        try {
            attempt();
            ADD_FAILURE() << "constructed";
        } catch (const BaseError& error) {
            EXPECT_EQ(error.Message(), "Not implemented");
        }
    }
    // The fixture's manager has a radio but was never started, so this is the state and name it is
    // born with.
    EXPECT_EQ(manager->serviceName(), "sablewing");
    EXPECT_EQ(manager->state(), BTPeripheralManagerState::inactive);
    EXPECT_EQ(BTPeripheralManager::TimeoutSeconds, 30.0);
    EXPECT_NE(radio->delegate(), nullptr) << "the manager receives the service's reports";
}

TEST_F(BluetoothPeripheral, AdvertisingPublishesTheResetCharacteristicAsWritable)
{
    // A restart repeats the last start. With none to repeat, the state moves to starting but the
    // radio is given nothing.
    manager->restartAdvertising();
    EXPECT_EQ(manager->state(), BTPeripheralManagerState::starting);
    EXPECT_TRUE(radio->publications().empty()) << "nothing to publish before a start";

    manager->startAdvertisingService("svc", service, {readable}, {writable, writable2}, reset);
    ASSERT_EQ(radio->publications().size(), 1u);
    const auto published = radio->publications().front();
    EXPECT_EQ(published.serviceName, "svc");
    EXPECT_EQ(published.serviceUuid, service);
    EXPECT_EQ(published.readable, std::vector<BTUUID>({readable}));
    // The reset characteristic is added at the end of what the radio publishes, while the
    // manager's own list of writable ones leaves it out, so a write to it is not taken for blob
    // data.
    EXPECT_EQ(published.writable, std::vector<BTUUID>({writable, writable2, reset}));
    EXPECT_EQ(manager->writableCharacteristicUuids(), std::vector<BTUUID>({writable, writable2}));

    manager->startAdvertisingService("svc", service, {readable}, {writable}, std::nullopt);
    EXPECT_EQ(radio->publications().back().writable, std::vector<BTUUID>({writable}));
    manager->restartAdvertising();
    // Two starts and one restart make three publications.
    EXPECT_EQ(radio->publications().size(), 3u);
    manager->stopAdvertising();
    // Stopping is a request: the state stays at stopping until the radio reports back, as the next
    // test shows.
    EXPECT_EQ(manager->state(), BTPeripheralManagerState::stopping);
    EXPECT_EQ(radio->endAdvertisingCount(), 1);
}

TEST_F(BluetoothPeripheral, RadioStateReports)
{
    // ownerTold is true only where the radio went off unasked. After stopAdvertising the owner
    // expects the loss, so it gets no call.
    struct Case {
        const char* name;
        bool stopFirst;
        bool active;
        BTPlatformActivationResult result;
        BTPeripheralManagerState after;
        bool ownerTold;
    };
    // The active flag decides the new state, not the result beside it: the last row reports active
    // together with off and still ends in advertising.
    const std::vector<Case> cases = {
        {"inactive while advertising", false, false, BTPlatformActivationResult::hardwareUnavailable,
         BTPeripheralManagerState::inactive, true},
        {"switched off while advertising", false, false, BTPlatformActivationResult::bluetoothSwitchedOff,
         BTPeripheralManagerState::inactive, true},
        {"inactive while stopping", true, false, BTPlatformActivationResult::hardwareUnavailable,
         BTPeripheralManagerState::inactive, false},
        {"active while stopping", true, true, BTPlatformActivationResult::off, BTPeripheralManagerState::advertising,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one manager, so earlier reports are cleared and advertise() brings it
        // back from the state the previous row left.
        owner->inactiveResults.clear();
        advertise();
        if (c.stopFirst) {
            manager->stopAdvertising();
        }
        radio->reportState(c.active, c.result).wait();
        EXPECT_EQ(manager->state(), c.after);
        // Taken only after the report has been waited for, and released at the end of each round,
        // because the owner's callback needs the same mutex.
        std::lock_guard guard(owner->mutex);
        if (c.ownerTold) {
            EXPECT_EQ(owner->inactiveResults, std::vector<BTPlatformActivationResult>({c.result}));
        } else {
            EXPECT_TRUE(owner->inactiveResults.empty());
        }
    }
}

TEST_F(BluetoothPeripheral, SlicesAreAsLongAsTheCentralAllowsButNeverBelowTwenty)
{
    advertise();
    // 500 bytes is well above the longest slice of 180, so the first slice is always a full one
    // and its length shows the limit in force.
    owner->blobs[readable] = std::string(500, 'r');
    // Lengths below 20 are raised to 20, as 7 and 12 show; from 20 upwards the central's own
    // length is used.
    for (const auto& [length, expected] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {7, 20}, {12, 20}, {20, 20}, {64, 64}, {180, 180}}) {
        // A new central for each length starts a new transfer, so its first read is the begin
        // marker and its second the first slice.
        auto who = central(length);
        EXPECT_EQ(peripheralText(read(who, readable)), owner->bom) << length;
        EXPECT_EQ(read(who, readable)->count(), expected) << length;
    }
}

TEST_F(BluetoothPeripheral, ABlobReadToItsEndAndReadAgainIsFetchedAgain)
{
    advertise();
    owner->blobs[readable] = std::string(300, 'v');
    auto who = central(64);
    int reads = 0;
    auto first = readBlob(who, readable, &reads);
    ASSERT_EQ(first->state, BTCharacteristicDataConsumerState::complete);
    EXPECT_EQ(peripheralText(first->completeBytes()), std::string(300, 'v') + "#1");
    EXPECT_EQ(first->actualChecksum, first->expectedChecksum);
    // The blob is 302 bytes with its "#1": four slices of 64 carry 256 and the fifth the remaining
    // 46.
    EXPECT_EQ(reads, 1 + 5 + 1) << "begin, ceil(302 / 64) slices, end";
    EXPECT_EQ(manager->providers.count(), 0) << "a finished transfer is dropped";

    // Same central, same characteristic: with the finished provider gone, the owner is asked anew
    // and the text ends in "#2".
    auto second = readBlob(who, readable);
    EXPECT_EQ(peripheralText(second->completeBytes()), std::string(300, 'v') + "#2");
    std::lock_guard guard(owner->mutex);
    EXPECT_EQ(owner->blobsMade, 2) << "once per blob, never per slice";
}

// The reads interleave on purpose. Central a takes bytes 0 to 19, b then begins its own transfer,
// and a's next slice still starts at byte 20, the letter u. A position kept per characteristic
// alone would send a back or let b skip ahead.
TEST_F(BluetoothPeripheral, TwoCentralsReadingOneCharacteristicKeepTheirOwnPositions)
{
    advertise();
    owner->blobs[readable] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto a = central(), b = central();
    EXPECT_EQ(peripheralText(read(a, readable)), owner->bom);
    EXPECT_EQ(peripheralText(read(a, readable)), "abcdefghijklmnopqrst");
    EXPECT_EQ(peripheralText(read(b, readable)), owner->bom);
    EXPECT_EQ(peripheralText(read(a, readable)), "uvwxyz0123456789ABCD");
    EXPECT_EQ(peripheralText(read(b, readable)), "abcdefghijklmnopqrst");
    EXPECT_EQ(manager->providers.count(), 2);
}

TEST_F(BluetoothPeripheral, AResetWriteDropsThatCentralsTransfersAndStaleOnesOfOthers)
{
    advertise();
    owner->blobs[readable] = std::string(100, 'q');
    // Idle times at the reset write: stale was last active at 0 s and has been idle for 31 s, over
    // the limit of 30; fresh read at 25 s and has been idle for 6. The writer holds a provider and
    // a consumer, and both must go.
    auto writer = central(), stale = central(), fresh = central();
    read(writer, readable);
    radio->write(writer, writable, peripheralBytes(owner->bom)).wait();
    read(stale, readable);
    clock.advance(25);
    read(fresh, readable);
    clock.advance(6);
    ASSERT_EQ(manager->providers.count(), 3);
    ASSERT_EQ(manager->consumers.count(), 1);

    // The value written does not matter; a write to this characteristic is the signal.
    radio->write(writer, reset, peripheralBytes("anything")).wait();
    ASSERT_EQ(manager->providers.count(), 1);
    EXPECT_EQ(manager->providers.first()->peripheral->uuid, fresh->uuid);
    EXPECT_EQ(manager->consumers.count(), 0);

    // The fresh transfer goes on where it was.
    std::string collected;
    // Reads until a value starts with the end marker. The ASSERT on null is what stops the loop if
    // the transfer was lost. The text ends in "#3" because fresh was the third central to have a
    // blob made.
    while (true) {
        auto value = read(fresh, readable);
        ASSERT_NE(value, nullptr);
        if (value->startsWith(*peripheralBytes(owner->eom))) {
            break;
        }
        collected += peripheralText(value);
    }
    EXPECT_EQ(collected, std::string(100, 'q') + "#3");
}

TEST_F(BluetoothPeripheral, ACompleteWriteWithAMatchingChecksumIsPublishedOnce)
{
    advertise();
    BTEventRecorder<BTPeripheralCharacteristicFinishedReadingEvent> finished(
        BTEventBus::peripheralCharacteristicFinishedReading());
    auto writer = central();
    const std::string blob(333, 'w');
    writeBlob(writer, writable, blob);
    ASSERT_TRUE(finished.waitForCount(1));
    // Waiting for one event would miss a second still queued, so the queue is run empty before the
    // exact count is checked.
    VelmorTest::drainQueues({defaultEventQueue()});
    ASSERT_EQ(finished.count(), 1u);
    const auto event = finished.events().front();
    EXPECT_EQ(finished.queueNames().front(), "Event Queue");
    ASSERT_NE(event->peripheral, nullptr);
    EXPECT_EQ(event->peripheral->uuid, writer->uuid);
    ASSERT_NE(event->characteristic, nullptr);
    EXPECT_EQ(event->characteristic->uuid, writable);
    EXPECT_EQ(peripheralText(event->bytes), blob);
    EXPECT_EQ(event->expectedChecksum, std::string());
    EXPECT_EQ(event->actualChecksum, std::string());
    EXPECT_EQ(manager->consumers.count(), 0);
}

TEST_F(BluetoothPeripheral, AChangedByteGivesTheMismatchLineAndNoEvent)
{
    const bool debugWas = Log::debugEnabled.exchange(true);
    VelmorTest::HalvikLogCapture log;
    advertise();
    BTEventRecorder<BTPeripheralCharacteristicFinishedReadingEvent> finished(
        BTEventBus::peripheralCharacteristicFinishedReading());
    // The byte changes on the way through the radio, after the sender computed its checksum, so
    // the receiver's own result differs.
    radio->setTamper(LoopbackPeripheralRadio::changeByteOfValue(2, 3));
    writeBlob(central(), writable, "VelmorDocs is here");
    // No event is expected, so there is nothing to wait for; draining the queue makes a count of 0
    // mean that none is still under way.
    VelmorTest::drainQueues({defaultEventQueue()});
    EXPECT_EQ(finished.count(), 0u);
    const auto lines = log.matching("Checksums DIDN'T MATCH ");
    ASSERT_EQ(lines.size(), 1u);
    // Computed from the untouched text, this is the checksum the sender put in the end value and
    // must stand first in the line. The second one, over the altered bytes, is only checked for
    // being there.
    const auto good = peripheralBytes("VelmorDocs is here")->calculateFletcher16Hex();
    EXPECT_NE(lines.front().message.find("Checksums DIDN'T MATCH Optional(\"" + good + "\") Optional(\""),
              std::string::npos)
        << lines.front().message;
    EXPECT_EQ(lines.front().level, ErrorLevel::debug);
    // A mismatch frees the consumer as a match does, so the central can send the blob again from
    // the start.
    EXPECT_EQ(manager->consumers.count(), 0);
    Log::debugEnabled = debugWas;
}

TEST_F(BluetoothPeripheral, WithoutAnEndMarkerEachWriteIsOneBlobCopiedFromTheRadio)
{
    owner->withoutEnd.insert(writable2);
    advertise();
    BTEventRecorder<BTPeripheralCharacteristicFinishedReadingEvent> finished(
        BTEventBus::peripheralCharacteristicFinishedReading());
    auto writer = central();
    for (const auto* value : {"one", "two", "three"}) {
        radio->write(writer, writable2, peripheralBytes(value));
    }
    ASSERT_TRUE(finished.waitForCount(3));
    // A multiset leaves the order of arrival open but still catches a value that comes twice.
    std::multiset<std::string> values;
    for (const auto& event : finished.events()) {
        values.insert(peripheralText(event->bytes));
        EXPECT_FALSE(event->actualChecksum && !event->actualChecksum->empty());
    }
    // The radio overwrites its buffer after each call: events keep their own.
    EXPECT_EQ(values, std::multiset<std::string>({"one", "two", "three"}));
}

// Transfers are found again by the central's UUID. Without one no later request could be tied to
// an entry, so none is made and the owner is not asked.
TEST_F(BluetoothPeripheral, ACentralWithoutUuidIsIgnored)
{
    advertise();
    auto nameless = std::make_shared<LoopbackCentral>(std::nullopt, 20);
    EXPECT_EQ(read(nameless, readable), nullptr);
    radio->write(nameless, writable, peripheralBytes(owner->bom)).wait();
    EXPECT_EQ(manager->providers.count(), 0);
    EXPECT_EQ(manager->consumers.count(), 0);
    EXPECT_EQ(asked(), 0);
}

TEST_F(BluetoothPeripheral, OnlyPublishedCharacteristicsAreServedAndOnlyWhileAdvertising)
{
    auto who = central();
    // Each row reads one characteristic and writes another on a fresh manager, and neither may
    // leave a transfer behind. The third row swaps the directions: both UUIDs are published, but
    // not for that use.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        BTUUID readOn, writeOn;
    };
    const std::vector<Case> cases = {
        {"before any start", [] {}, readable, writable},
        {"unpublished characteristic", [&] { advertise(); }, unpublished, unpublished},
        {"read of a writable one, write of a readable one", [&] { advertise(); }, writable, readable},
        {"while stopping", [&] { advertise(); manager->stopAdvertising(); }, readable, writable},
        {"inactive after the radio went off",
         [&] { advertise(); radio->reportState(false, BTPlatformActivationResult::off).wait(); }, readable, writable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(BTDefaultMaximumBlobSize);
        c.setUp();
        // The owner outlives make(), and its count with it, so only the difference from here on
        // tells whether it was asked.
        const int before = asked();
        EXPECT_EQ(read(who, c.readOn), nullptr);
        radio->write(who, c.writeOn, peripheralBytes(owner->bom)).wait();
        EXPECT_EQ(manager->providers.count(), 0);
        EXPECT_EQ(manager->consumers.count(), 0);
        EXPECT_EQ(asked(), before) << "the owner is not asked";
    }
    // The counter-check: the same central gets the begin marker once the state and the
    // characteristic are right, so the nulls above are not due to the setup.
    make(BTDefaultMaximumBlobSize);
    advertise();
    EXPECT_EQ(peripheralText(read(who, readable2)), owner->bom) << "a published one is served";
}

TEST_F(BluetoothPeripheral, AnIncomingBlobAboveTheLimitIsDroppedAndReported)
{
    // Only data counts towards the limit, not the markers: 30 + 34 = 64 is still accepted, and the
    // single byte after it makes 65 and drops the transfer.
    make(64);
    advertise();
    BTEventRecorder<BTPeripheralCharacteristicReaderFailedEvent> failed(
        BTEventBus::peripheralCharacteristicReaderFailed());
    BTEventRecorder<BTPeripheralCharacteristicFinishedReadingEvent> finished(
        BTEventBus::peripheralCharacteristicFinishedReading());
    auto writer = central();
    radio->write(writer, writable, peripheralBytes(owner->bom));
    radio->write(writer, writable, peripheralBytes(std::string(30, 'a')));
    radio->write(writer, writable, peripheralBytes(std::string(34, 'b'))).wait();
    EXPECT_EQ(manager->consumers.count(), 1) << "64 bytes are within the limit";
    radio->write(writer, writable, peripheralBytes("c")).wait();
    EXPECT_EQ(manager->consumers.count(), 0) << "the buffer is freed";
    ASSERT_TRUE(failed.waitForCount(1));
    EXPECT_EQ(failed.events().front()->peripheral->uuid, writer->uuid);
    EXPECT_EQ(failed.events().front()->characteristic->uuid, writable);

    // Sent by the same central on the same characteristic, so the dropped transfer must leave
    // nothing that blocks the next. Its 64 bytes again sit exactly on the limit.
    writeBlob(writer, writable, std::string(64, 'd'));
    ASSERT_TRUE(finished.waitForCount(1)) << "a blob within the limit still arrives";
    EXPECT_EQ(peripheralText(finished.events().front()->bytes), std::string(64, 'd'));
}

TEST_F(BluetoothPeripheral, TheTimerDropsIdleTransfersWithoutAnyResetWrite)
{
    advertise();
    // Period and limit are both 30 s and the comparison is strict. A transfer idle for just under
    // 30 s at one tick therefore stays until the next, close to 60 s, unless a reset write removes
    // it earlier.
    EXPECT_EQ(manager->timer().periodSeconds(), BTPeripheralManager::TimeoutSeconds);
    auto reader = central(), writer = central();
    read(reader, readable);
    radio->write(writer, writable, peripheralBytes(owner->bom)).wait();
    clock.advance(30);
    // fire() runs the timer's work by hand, so that only the test clock decides what is stale: 30
    // s stays, 30.5 s goes.
    manager->timer().fire();
    EXPECT_EQ(manager->providers.count(), 1) << "30 s is not over the limit";
    EXPECT_EQ(manager->consumers.count(), 1);
    clock.advance(0.5);
    manager->timer().fire();
    EXPECT_EQ(manager->providers.count(), 0);
    EXPECT_EQ(manager->consumers.count(), 0);
    EXPECT_EQ(peripheralText(read(reader, readable)), owner->bom) << "the next read starts a new blob";
}

// Calls the manager directly from eight threads, so that the requests really overlap.
TEST_F(BluetoothPeripheral, OverlappingCallBacksMakeOneTransferPerPair)
{
    advertise();
    // Must be long enough not to finish here: eight reads give the begin marker and seven slices
    // of 20, 140 bytes out of 1002. A short blob would complete, its provider would be dropped and
    // the counts below would no longer hold.
    owner->blobs[readable] = std::string(1000, 'o');
    auto who = central();
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            manager->platformReceivedReadRequest(*radio, who, std::make_shared<BTCharacteristic>(readable));
            manager->platformReceivedWriteRequest(*radio, who, std::make_shared<BTCharacteristic>(writable),
                                                  peripheralBytes("x"));
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(manager->providers.count(), 1);
    EXPECT_EQ(manager->consumers.count(), 1);
    std::lock_guard guard(owner->mutex);
    // Looking up and creating a provider has to be one step. If two threads both found none, the
    // owner would be asked for a second blob.
    EXPECT_EQ(owner->blobsMade, 1);
}
