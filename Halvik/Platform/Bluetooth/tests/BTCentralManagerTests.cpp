/*
 * Drives one central against a loopback radio and checks its states, the order of its events,
 * their connection ids, the requests that reach the radio and the lines it logs. A typical test
 * first tells the radio how to answer (hold, drop, duplicate or fail), then makes a request, and
 * then pumps the main loop until an event or state appears. Time limits are crossed with tickAfter
 * rather than by real waiting, first by exactly the limit and then by a little more where the
 * boundary matters. Tests that loop over cases call make for each case and listen with a new event
 * log, so that one case's events are not counted in another.
 */
#include "Halvik/Platform/Bluetooth/tests/BTCentralFixture.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/UUIDExtensions.h"
#include "TestSupport/LogCapture.h"

using namespace Halvik;
using VelmorTest::btBytes;
using VelmorTest::btText;
using VelmorTest::pumpMainLoopUntil;
using Report = VelmorTest::LoopbackRadio::Report;

namespace {

// Adds log capture to the shared fixture and keeps debug logging on for the length of each test,
// since many checks count log lines.
class BluetoothCentral : public VelmorTest::BTCentralFixture {
protected:
    void SetUp() override
    {
        // exchange sets the flag and returns the old value in one step. It runs before the
        // fixture's SetUp, so whatever is logged while the devices are built is already under the
        // new setting.
        debugWas_ = Log::debugEnabled.exchange(true);
        BTCentralFixture::SetUp();
    }
    void TearDown() override
    {
        // The fixture goes down first, still with debug logging on. The flag is then put back
        // because it outlives the test object and would otherwise carry over into the next test.
        BTCentralFixture::TearDown();
        Log::debugEnabled = debugWas_;
    }

    // A member of the test object, so it exists before SetUp and until after TearDown. It covers a
    // whole test, including every round of a loop over cases.
    VelmorTest::HalvikLogCapture log;

private:
    bool debugWas_ = false;
};

} // namespace

// The constructor without arguments must throw, so ADD_FAILURE is reached only if it does not. The
// rest checks the fixture's own central at rest: radio off, no connection and no watchdog armed.
TEST_F(BluetoothCentral, ConstructionWithoutARadioIsRefusedAndTheRegistrySlotStaysEmpty)
{
    try {
        BTCentralManager refused;
        ADD_FAILURE() << "constructed";
    } catch (const BaseError& error) {
        EXPECT_EQ(error.Message(), "Not implemented");
    }
    EXPECT_EQ(BTCentralManager::TICK_SECONDS, 0.5);
    EXPECT_EQ(central->timer().periodSeconds(), 0.5);
    EXPECT_EQ(central->state(), BTCentralState::off);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::noConnection);
    // Timing tests below step the clock by several of these limits (8 s for a connect attempt, 1 s
    // for rediscovery, 10 s for service discovery, 5 s for a write or a disconnect). A limit
    // changed here has to be changed there too.
    const std::vector<std::pair<const Watchdog*, double>> limits = {
        {&central->initialConnectWatchdog, 8.0},  {&central->rediscoverAdvertisementWatchdog, 1.0},
        {&central->discoverServicesWatchdog, 10.0}, {&central->discoverCharacteristicsWatchdog, 5.0},
        {&central->readOrWriteWatchdog, 5.0},     {&central->disconnectWatchdog, 5.0},
    };
    for (const auto& [watchdog, limit] : limits) {
        EXPECT_EQ(watchdog->timeLimitSeconds(), limit);
        EXPECT_FALSE(watchdog->isArmed());
    }
}

TEST_F(BluetoothCentral, ScanningFollowsTheRadioAndAnInactiveReportWhileOffDoesNothing)
{
    // The central is already off, so this report brings no change of state and must publish
    // nothing. settle() comes before the check so that an event still on its way would be seen.
    central->platformRadioStateChanged(*radio->centralFace(), false, BTPlatformActivationResult::off);
    settle();
    EXPECT_TRUE(events.entries().empty());
    EXPECT_EQ(central->state(), BTCentralState::off);

    central->startScanning(service);
    // The radio answers on its own thread, and may already have turned on.
    const BTCentralState starting = central->state();
    // The state was copied once, so both comparisons and the failure message speak of the same
    // moment.
    EXPECT_TRUE(starting == BTCentralState::turningOn || starting == BTCentralState::on)
        << static_cast<int>(starting);
    ASSERT_TRUE(events.waitFor("HeardAdvertisement"));
    EXPECT_EQ(central->state(), BTCentralState::on);
    // front() needs at least one entry; the ASSERT on waitFor has already left the test if there
    // is none.
    const auto heard = events.events<BTCentralHeardAdvertisement>("HeardAdvertisement").front();
    EXPECT_EQ(heard->peripheral->uuid, radio->peripheralUuid());
    EXPECT_EQ(heard->serviceName, "loopback");
    central->stopScanning();
    ASSERT_TRUE(events.waitFor("StoppedScanning"));
    // The whole list is compared, so a second start event or a repeated advertisement would fail
    // the test as well as a wrong order.
    EXPECT_EQ(events.names(), std::vector<std::string>({"StartedScanning", "HeardAdvertisement", "StoppedScanning"}));
    EXPECT_EQ(central->state(), BTCentralState::off);
    EXPECT_EQ(log.matching("BT: BTCentralManager started scanning").size(), 1u);
}

// One request is served at a time. Request 1 is taken up at once, while 2 and 3 wait, which gives
// a queue count of 2; each later one starts when the one before it has been closed.
TEST_F(BluetoothCentral, QueuedRequestsAreServedInOrderEachWithItsOwnId)
{
    // Holding the answer keeps request 1 in its first attempt, so the two that follow have to
    // queue.
    radio->setNextConnectAnswer(Report::hold);
    const auto first = central->connectToPeripheral(device(), service, {readable}, std::nullopt);
    const auto second = central->connectToPeripheral(device(), service, {readable}, std::nullopt);
    const auto third = central->connectToPeripheral(device(), service, {readable}, std::nullopt);
    EXPECT_EQ(std::vector<std::int64_t>({first, second, third}), std::vector<std::int64_t>({1, 2, 3}));
    EXPECT_EQ(log.matching("BT: BTCentralManager connect queue is being used!!").size(), 1u)
        << "only the third finds a request waiting";
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connectingAttempt1);
    EXPECT_EQ(central->queuedPeripherals.count(), 2);

    // Only the id of the current connection can be disconnected. Id 0 belongs to no request, as
    // ids start at 1 here, and id 2 is still waiting in the queue. Both are ignored with one log
    // line each, and request 2 keeps its place, as its later connection shows.
    for (const std::int64_t stale : {std::int64_t(0), second}) {
        central->disconnectFromPeripheral(stale);
        EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connectingAttempt1) << stale;
    }
    EXPECT_EQ(log.matching("BT: Ignoring disconnect request from old connectionId").size(), 2u);

    radio->releaseHeldReports();
    ASSERT_TRUE(events.waitFor("ConnectedToPeripheral", 1));
    // Closing one connection lets the next in the queue connect. After disconnecting id 1 the loop
    // waits for 1 + 1 = 2 connected events in all, and after id 2 for 3. The third has no
    // successor, so it is closed outside the loop and awaited by its FinalisedConnection.
    for (const auto id : {first, second}) {
        central->disconnectFromPeripheral(id);
        ASSERT_TRUE(events.waitFor("ConnectedToPeripheral", static_cast<std::size_t>(id) + 1)) << id;
    }
    central->disconnectFromPeripheral(third);
    ASSERT_TRUE(events.waitFor("FinalisedConnection", 3));
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& entry : events.entries()) {
        // The dereference needs an entry with an id. The log leaves the id empty for events that
        // are not derived from BTCentralPeripheralEvent, so this loop suits only tests without
        // such events.
        seen.emplace_back(entry.name, *entry.connectionId);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"ConnectedToPeripheral", 1}, {"FinalisedConnection", 1}, {"ConnectedToPeripheral", 2},
                        {"FinalisedConnection", 2}, {"ConnectedToPeripheral", 3}, {"FinalisedConnection", 3}}));
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::noConnection);
    // With no connection at all, the call takes another path than for a stale id: it logs "called
    // while not connected" and not the "old connectionId" line counted above.
    central->disconnectFromPeripheral(0);
    EXPECT_EQ(log.matching("BT: disconnectFromPeripheral called while not connected").size(), 1u);
}

TEST_F(BluetoothCentral, ADuplicatedConnectedReportChangesNothing)
{
    radio->setNextConnectAnswer(Report::duplicate);
    connect(std::nullopt);
    settle();
    // A second connected report taken at face value would start service discovery again, so one
    // request shows that it was dropped. settle() gives the duplicate time to arrive first.
    EXPECT_EQ(requests("discoverServices"), 1u);
    EXPECT_EQ(events.names(), std::vector<std::string>({"ConnectedToPeripheral"}));
    EXPECT_EQ(log.matching("BT: Connected on connection attempt 1").size(), 1u);
}

TEST_F(BluetoothCentral, TwoTargetServicesLogMultipleAndTheSecondIsUsed)
{
    // One extra service beside the normal one makes two with the same UUID, which is the 2 in the
    // log line.
    radio->setExtraTargetServices(1);
    connect(std::nullopt);
    const auto lines =
        log.matching("BT: It looks like the merchant device is transmitting MULTIPLE (2) services with the same UUID!");
    EXPECT_EQ(lines.size(), 1u);
    const auto made = radio->discoveredServices();
    ASSERT_EQ(made.size(), 2u);
    const auto record = central->connectedPeripheralInfo();
    ASSERT_EQ(record->peripheral->services.size(), 1u);
    // Of the two matches, made[0] is left out of the record and made[1] is the one kept. Code that
    // reads the connected record can therefore expect a single service even here.
    EXPECT_EQ(record->peripheral->services.front(), made[1]);
}

// Each case breaks a different step of connection set-up, yet all must end alike: one
// FailedToConnect, one disconnect, then the close, after which the next queued request is served.
TEST_F(BluetoothCentral, SetUpFailures)
{
    struct Case {
        const char* name;
        // Takes the radio as an argument, so the knob is turned on the radio in use once make()
        // has run for the case.
        std::function<void(VelmorTest::LoopbackRadio&)> knob;
        bool otherService;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"no service with the target UUID", [](auto&) {}, true,
         "BT: Failed to match exactly any target service in platformDiscoveredServices (found 0"},
        {"service discovery fails", [](auto& r) { r.setFailServiceDiscovery(true); }, false,
         "BT: Failed to discover services on peripheral"},
        {"characteristic discovery fails", [](auto& r) { r.setFailCharacteristicDiscovery(true); }, false,
         "BT: Failed to discover characteristics for target service on peripheral"},
        {"a target characteristic is missing", [this](auto& r) { r.setMissingCharacteristic(writable); }, false,
         "BT: Failed to find target characteristic "},
        {"the reset characteristic is missing", [this](auto& r) { r.setMissingCharacteristic(reset); }, false,
         "BT: Failed to find reset characteristic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(20, BTDefaultMaximumBlobSize);
        // This log starts with the case. The fixture's own log lives through the whole test and
        // would mix the events of all cases.
        VelmorTest::BTCentralEventLog caseEvents;
        c.knob(*radio);
        // With the disconnect report held back, the central stays in aborting long enough to be
        // checked, and the next request cannot start yet.
        radio->holdNextDisconnect();
        // makeUuid() gives the first case a target that the peripheral does not offer. All cases
        // ask for a reset, so the check for no writeValue means that set-up stopped before that
        // step.
        const auto failing = central->connectToPeripheral(device(), c.otherService ? makeUuid() : service,
                                                          {readable, writable}, reset);
        // Queued behind the failing request to show that a failure does not block the queue.
        const auto next = central->connectToPeripheral(device(), service, {readable}, std::nullopt);
        ASSERT_TRUE(caseEvents.waitFor("FailedToConnect"));
        EXPECT_EQ(central->peripheralState(), BTCentralManagerState::aborting);
        EXPECT_EQ(requests("disconnect"), 1u);
        EXPECT_EQ(requests("writeValue"), 0u) << "no reset write";
        // The log capture spans all cases. The count is still 1 because each case looks for a text
        // of its own.
        EXPECT_EQ(log.matching(c.logged).size(), 1u);
        // The faults are undone before the held disconnect is released, because the release lets
        // the next request run its discovery on this same radio.
        radio->setFailServiceDiscovery(false);
        radio->setFailCharacteristicDiscovery(false);
        radio->setMissingCharacteristic(std::nullopt);
        radio->releaseHeldReports();
        ASSERT_TRUE(caseEvents.waitFor("ConnectedToPeripheral")) << "the next request is served";
        std::vector<std::pair<std::string, std::int64_t>> seen;
        for (const auto& entry : caseEvents.entries()) {
            seen.emplace_back(entry.name, *entry.connectionId);
        }
        // The failed request is reported and closed before the next one connects, so events of two
        // connections do not interleave.
        EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                            {"FailedToConnect", failing}, {"FinalisedConnection", failing},
                            {"ConnectedToPeripheral", next}}));
    }
}

// Without a reset characteristic the connection is complete once discovery ends, even with an
// empty list of targets. With one, the connection is complete only after the reset has been
// written, which accounts for the single writeValue.
TEST_F(BluetoothCentral, TargetsWithoutResetConnectRightAfterDiscoveryAndAResetIsWrittenFirst)
{
    const auto plain = central->connectToPeripheral(device(), service, {}, std::nullopt);
    ASSERT_TRUE(events.waitFor("ConnectedToPeripheral"));
    EXPECT_EQ(requests("writeValue"), 0u);
    central->disconnectFromPeripheral(plain);
    ASSERT_TRUE(events.waitFor("FinalisedConnection"));

    const auto withReset = connect(reset);
    // The log still holds the first connection's event, so the second one brings the count to 2.
    ASSERT_TRUE(events.waitFor("ConnectedToPeripheral", 2));
    EXPECT_EQ(requests("writeValue"), 1u);
    EXPECT_EQ(log.matching("BT: Wrote request, now fully connected ID " + std::to_string(withReset)).size(), 1u);
}

TEST_F(BluetoothCentral, ALinkCutWhileConnectedIsACommunicationFailureThenTheClose)
{
    const auto id = connect(reset);
    // The radio numbers values over its whole life. The reset write made by connect(reset) was
    // value 1, so the read that follows is the one to meet the cut.
    radio->cutLinkAfter(1);
    central->readCharacteristic(characteristic(readable));
    ASSERT_TRUE(events.waitFor("FinalisedConnection"));
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& entry : events.entries()) {
        seen.emplace_back(entry.name, *entry.connectionId);
    }
    // The connection was complete, so the loss is told as CommunicationFailure and not as
    // FailedToConnect, and it comes before the close.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"ConnectedToPeripheral", id}, {"CommunicationFailure", id}, {"FinalisedConnection", id}}));
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::noConnection);
}

TEST_F(BluetoothCentral, AnUnansweredFirstAttemptWaitsForTheNextAdvertisementAndKeepsItsId)
{
    // Held rather than dropped, so that the answer to attempt 1 can still be delivered late, after
    // attempt 2 has connected.
    radio->setNextConnectAnswer(Report::hold);
    central->startScanning(service);
    ASSERT_TRUE(events.waitFor("HeardAdvertisement"));
    const auto id = central->connectToPeripheral(device(), service, {readable}, reset);
    // Time moves only once the radio has the connect request, so that attempt 1 is really pending
    // when its limit runs out.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requests("connect") == 1; }));
    tickAfter(8.0);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connectingAttempt1) << "8 s is not over the limit";
    // The limit must be exceeded, not just reached: 8.0 s leaves attempt 1 running, and 8.0 + 0.1
    // = 8.1 s ends it.
    tickAfter(0.1);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::rediscoveringAdvertisement);
    EXPECT_EQ(requests("disconnect"), 1u) << "the pending connect is cancelled";
    settle();
    // Cancelling attempt 1 brings a disconnected report while the central is rediscovering. It is
    // logged and must not end the request.
    EXPECT_EQ(log.matching("BT: Unexpectedly received platformDisconnectedFromPeripheral while rediscovering").size(),
              1u);

    // The fresh advertisement starts attempt 2. Both attempts serve one request, so the id given
    // to the caller at the start stays valid.
    radio->advertiseAgain();
    ASSERT_TRUE(events.waitFor("ConnectedToPeripheral"));
    EXPECT_EQ(log.matching("BT: Connected on connection attempt 2").size(), 1u);
    EXPECT_EQ(events.events<BTCentralConnectedToPeripheral>("ConnectedToPeripheral").front()->connectionId, id);
    EXPECT_EQ(central->connectedPeripheralInfo()->connectionId, id);

    radio->releaseHeldReports();
    settle();
    EXPECT_EQ(requests("discoverServices"), 1u) << "the late answer to attempt 1 is ignored";
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connected);
    EXPECT_EQ(events.count("FailedToConnect"), 0u);
}

TEST_F(BluetoothCentral, NoAdvertisementWithinASecondFailsTheConnection)
{
    // No advertisement is sent in this test, so after the unanswered attempt the rediscovery limit
    // is the next thing to expire.
    radio->setNextConnectAnswer(Report::hold);
    const auto id = central->connectToPeripheral(device(), service, {readable}, std::nullopt);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requests("connect") == 1; }));
    // 8.5 s is over the 8 s connect limit, and the 1 s for rediscovery is counted from this tick.
    // One more second only reaches that limit; 1.1 s passes it and fails the request.
    tickAfter(8.5);
    ASSERT_EQ(central->peripheralState(), BTCentralManagerState::rediscoveringAdvertisement);
    tickAfter(1.0);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::rediscoveringAdvertisement);
    tickAfter(0.1);
    ASSERT_TRUE(events.waitFor("FinalisedConnection"));
    EXPECT_EQ(events.names(), std::vector<std::string>({"FailedToConnect", "FinalisedConnection"}));
    EXPECT_EQ(events.entries().front().connectionId, id);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::noConnection);

    // The answer to attempt 1 arrives when the request is already closed. Acting on it would start
    // service discovery for a connection that nobody owns.
    radio->releaseHeldReports();
    settle();
    EXPECT_EQ(requests("discoverServices"), 0u) << "a connected report after the expiry is ignored";
}

TEST_F(BluetoothCentral, SetUpPhasesThatTimeOutFailTheConnection)
{
    // `waiting` is the state in which the knob leaves set-up stuck, and `limit` is the time
    // allowed for the phase under test. They differ for the second connect attempt, which is first
    // stuck in attempt 1 and is moved on by the loop.
    struct Case {
        const char* name;
        std::function<void()> knob;
        BTCentralManagerState waiting;
        double limit;
    };
    // In the reset case, value 1 is the reset write, the first value carried on a new connection.
    // Dropping its report leaves the central in writingReset.
    const std::vector<Case> cases = {
        {"service discovery", [this] { radio->holdNextServiceDiscovery(); }, BTCentralManagerState::discoveringService,
         10.0},
        {"reset write", [this] { radio->setValueReport(1, Report::drop); }, BTCentralManagerState::writingReset, 5.0},
        {"second connect attempt",
         [this] {
             radio->setNextConnectAnswer(Report::drop);
             // Counted first: the radio may answer before startScanning returns.
             const std::size_t heard = events.count("HeardAdvertisement");
             central->startScanning(service);
             // A failed ASSERT returns from this lambda only, and the loop goes on with the case.
             ASSERT_TRUE(events.waitFor("HeardAdvertisement", heard + 1));
         },
         BTCentralManagerState::connectingAttempt1, 8.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(20, BTDefaultMaximumBlobSize);
        VelmorTest::BTCentralEventLog caseEvents;
        c.knob();
        const auto id = central->connectToPeripheral(device(), service, {readable}, reset);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return central->peripheralState() == c.waiting; }));
        settle();
        // Takes the third case on to attempt 2: 8.1 s ends attempt 1, and a new advertisement
        // starts the next. From there the same 8 s limit is tested again.
        if (c.waiting == BTCentralManagerState::connectingAttempt1) {
            tickAfter(8.1);
            // The earlier drop was used up by attempt 1. This one must be set before the
            // advertisement, which makes the central connect again.
            radio->setNextConnectAnswer(Report::drop);
            radio->advertiseAgain();
            ASSERT_TRUE(pumpMainLoopUntil(
                [&] { return central->peripheralState() == BTCentralManagerState::connectingAttempt2; }));
        }
        // Set only now, because the expiry of attempt 1 sends a disconnect too and would have used
        // up the hold. It must catch the disconnect of the abort, so that aborting can be seen.
        radio->holdNextDisconnect();
        tickAfter(c.limit);
        EXPECT_EQ(caseEvents.count("FailedToConnect"), 0u) << "the limit itself has not passed";
        tickAfter(0.1);
        EXPECT_EQ(central->peripheralState(), BTCentralManagerState::aborting);
        radio->releaseHeldReports();
        ASSERT_TRUE(caseEvents.waitFor("FinalisedConnection"));
        std::vector<std::pair<std::string, std::optional<std::int64_t>>> seen;
        for (const auto& entry : caseEvents.entries()) {
            // The third case also scans, and scanning events carry no connection id. Skipping them
            // lets all cases expect the same two entries.
            if (entry.connectionId) {
                seen.emplace_back(entry.name, entry.connectionId);
            }
        }
        EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
                            {"FailedToConnect", id}, {"FinalisedConnection", id}}));
    }
}

TEST_F(BluetoothCentral, AnUnansweredReadIsACommunicationFailureAndAnAbort)
{
    const auto id = connect(reset);
    // Value 1 was the reset write of connect(reset), so value 2 is the read made next.
    radio->setValueReport(2, Report::drop);
    central->readCharacteristic(characteristic(readable));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requests("readValue") == 1; }));
    settle();
    radio->holdNextDisconnect();
    // Exactly 5.0 s leaves the connection as it was; 5.1 s reports the failure and starts the
    // abort, seen here because the disconnect report is held.
    tickAfter(5.0);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connected);
    tickAfter(0.1);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::aborting);
    EXPECT_EQ(requests("disconnect"), 1u);
    radio->releaseHeldReports();
    ASSERT_TRUE(events.waitFor("FinalisedConnection"));
    EXPECT_EQ(events.names(), std::vector<std::string>({"ConnectedToPeripheral", "CommunicationFailure",
                                                        "FinalisedConnection"}));
    EXPECT_EQ(events.entries()[1].connectionId, id);
}

TEST_F(BluetoothCentral, AnUnconfirmedDisconnectClosesTheRecordAfterItsLimit)
{
    const auto id = connect(std::nullopt);
    // A suspended queue keeps the radio from confirming the disconnect, so only the 5 s limit can
    // close the record.
    radio->queue()->suspend();
    central->disconnectFromPeripheral(id);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::disconnecting);
    tickAfter(5.1);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::noConnection);
    // The radio now works through the late disconnect. Its report finds no connection in progress,
    // so it must not publish a second FinalisedConnection.
    radio->queue()->unsuspend();
    settle();
    EXPECT_EQ(events.count("FinalisedConnection"), 1u) << "the late report is only logged";
    EXPECT_EQ(log.matching("BT: Received platformDisconnectedFromPeripheral while no connection in progress").size(),
              1u);
}

// With discovery held, the central has a link but is not yet connected. Plain reads and writes are
// then only logged, while the blob calls also return false, and none of the four reaches the
// radio.
TEST_F(BluetoothCentral, ReadsAndWritesOutsideConnectedAreRefused)
{
    radio->holdNextServiceDiscovery();
    central->connectToPeripheral(device(), service, {readable}, std::nullopt);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requests("discoverServices") == 1; }));
    ASSERT_EQ(central->peripheralState(), BTCentralManagerState::discoveringService);
    central->readCharacteristic(characteristic(readable));
    central->writeCharacteristic(characteristic(writable), btBytes("x"));
    EXPECT_FALSE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    EXPECT_FALSE(central->writeCharacteristicBlob(characteristic(writable), btBytes("x"), owner->bom, owner->eom));
    // The counts are unsigned, so a sum of 0 means that both are 0.
    EXPECT_EQ(requests("readValue") + requests("writeValue"), 0u);
    for (const auto* text :
         {"BT: Attempt to read characteristic while not connected", "BT: Attempt to write characteristic while not connected",
          "BT: Attempt to read characteristic blob while not connected",
          "BT: Attempt to write characteristic blob while not connected"}) {
        EXPECT_EQ(log.matching(text).size(), 1u) << text;
    }
}

#ifdef NDEBUG
// Built only with NDEBUG, where the standard assert does nothing, so it checks what such a build
// logs for the second read.
TEST_F(BluetoothCentral, ASecondOutstandingReadIsLoggedAsAProgrammingError)
{
    connect(std::nullopt);
    // While the queue is suspended the first read cannot be answered, so it is sure to be
    // outstanding when the second is sent.
    radio->queue()->suspend();
    central->readCharacteristic(characteristic(readable));
    central->readCharacteristic(characteristic(readable));
    // Resumed before the checks, so a failed ASSERT below cannot leave the radio's queue suspended
    // for TearDown.
    radio->queue()->unsuspend();
    const auto lines = log.matching("BT: A read or write was sent while another is outstanding");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, ErrorLevel::error);
}
#endif
