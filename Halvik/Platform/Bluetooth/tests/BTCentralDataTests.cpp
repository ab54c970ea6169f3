/*
 * Runs blob reads and writes between a central and a looped-back peripheral, and checks how many
 * values each takes, which events it raises and what stops it early. A blob travels as a begin
 * value, slices no longer than the central's value length, and an end value that carries a
 * checksum after its marker. A test picks the slice length as it connects, may hold, fail or alter
 * a numbered value on the radio, starts the transfer and waits for its closing event. Several
 * tests settle before counting, so that a late request or event would show up.
 */
#include "Halvik/Platform/Bluetooth/tests/BTCentralFixture.h"
#include "TestSupport/LogCapture.h"

using namespace Halvik;
using VelmorTest::btBytes;
using VelmorTest::btText;
using VelmorTest::pumpMainLoopUntil;
using Report = VelmorTest::LoopbackRadio::Report;

namespace {

// Steps through the alphabet by 7, which shares no factor with 26, so the text repeats only after
// 26 characters. Slices of 64 start with a, g, m and so on, so swapping two neighbours changes the
// joined text.
std::string centralDataBlob(std::size_t length)
{
    std::string blob;
    for (std::size_t i = 0; i < length; ++i) {
        blob.push_back(static_cast<char>('a' + (i * 7) % 26));
    }
    return blob;
}

class BluetoothCentralData : public VelmorTest::BTCentralFixture {
protected:
    // Value 1 of each connection is the reset write.
    void connected(std::int64_t centralLength = 20, std::int64_t maximumBlobSize = BTDefaultMaximumBlobSize)
    {
        // The slice length and the limit are handed over only at construction, so the radio and
        // managers from SetUp are replaced here.
        make(centralLength, maximumBlobSize);
        id = connect(reset);
    }

    std::int64_t id = 0;
};

} // namespace

TEST_F(BluetoothCentralData, ABlobReadTakesOneReadPerValue)
{
    // 1000 bytes in slices of 64 give 15 full slices and one of 40; with the begin and end values
    // that makes 18 reads.
    connected(64);
    owner->setBlob(readable, btBytes(centralDataBlob(1000)));
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    ASSERT_TRUE(events.waitFor("DidReadCharacteristicBlob"));
    settle();
    EXPECT_EQ(requests("readValue"), 18u) << "begin, 16 slices of 64, end";
    EXPECT_EQ(events.count("DidReadCharacteristic"), 18u);
    const auto blob = events.events<BTCentralDidReadCharacteristicBlob>("DidReadCharacteristicBlob");
    ASSERT_EQ(blob.size(), 1u);
    EXPECT_EQ(btText(blob.front()->value), centralDataBlob(1000));
    EXPECT_EQ(blob.front()->connectionId, id);
    EXPECT_EQ(blob.front()->characteristic->uuid, readable);
    // The blob event has to follow the event for the end value's own read, so it must be the last
    // name in the log.
    EXPECT_EQ(events.names().back(), "DidReadCharacteristicBlob");
}

TEST_F(BluetoothCentralData, AChangedEndValueIsABadChecksumAndTheLinkStays)
{
    connected(64);
    owner->setBlob(readable, btBytes(centralDataBlob(1000)));
    // The reset is value 1 and the read's 18 values follow it, so value 19 is the end value. Its
    // marker fills bytes 0 to 7; byte 8 is the first one after it, so the marker still matches and
    // only the checksum is wrong.
    radio->changeByteOfValue(1 + 18, 8);
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    ASSERT_TRUE(events.waitFor("ReceivedBadChecksum"));
    EXPECT_EQ(events.count("DidReadCharacteristicBlob"), 0u);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connected);
    // The change applies to value 19 alone, so a second read over the same connection gets past it
    // and delivers the whole blob.
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    ASSERT_TRUE(events.waitFor("DidReadCharacteristicBlob"));
    EXPECT_EQ(btText(events.events<BTCentralDidReadCharacteristicBlob>("DidReadCharacteristicBlob").front()->value),
              centralDataBlob(1000));
}

TEST_F(BluetoothCentralData, ACancelledBlobReadStopsAtTheNextValue)
{
    connected();
    owner->setBlob(readable, btBytes(centralDataBlob(1000)));
    EXPECT_FALSE(central->cancelReadCharacteristicBlob()) << "nothing runs";
    // With the radio's queue suspended the begin value cannot be answered, which keeps the read
    // open for the next three calls.
    radio->queue()->suspend();
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    // Only one blob read may run at a time; the second request is refused and leaves the first one
    // running.
    EXPECT_FALSE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    EXPECT_TRUE(central->cancelReadCharacteristicBlob());
    radio->queue()->unsuspend();
    ASSERT_TRUE(events.waitFor("ReadCharacteristicBlobCancelled"));
    settle();
    EXPECT_EQ(requests("readValue"), 1u) << "no further read";
    EXPECT_EQ(events.count("DidReadCharacteristicBlob"), 0u);
    // Once the cancellation has been reported the central accepts a new read, so no state of the
    // old one may linger.
    EXPECT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
}

TEST_F(BluetoothCentralData, ABlobWriteTakesOneWritePerValueAndReachesThePeripheral)
{
    connected();
    // Listens before the write starts, so the peripheral's event cannot be missed however early it
    // comes.
    VelmorTest::BTEventRecorder<BTPeripheralCharacteristicFinishedReadingEvent> arrived(
        BTEventBus::peripheralCharacteristicFinishedReading());
    ASSERT_TRUE(central->writeCharacteristicBlob(characteristic(writable), btBytes(centralDataBlob(1000)), owner->bom,
                                                 owner->eom));
    ASSERT_TRUE(events.waitFor("DidWriteCharacteristicBlob"));
    ASSERT_TRUE(arrived.waitForCount(1));
    settle();
    EXPECT_EQ(requests("writeValue"), 1u + 52u) << "the reset, then begin, 50 slices of 20, end";
    // The reset counts as a write request but raises no DidWriteCharacteristic, hence 52 events
    // against 53 requests.
    EXPECT_EQ(events.count("DidWriteCharacteristic"), 52u);
    EXPECT_EQ(events.names().back(), "DidWriteCharacteristicBlob") << "after the last confirmation";
    EXPECT_EQ(btText(arrived.events().front()->bytes), centralDataBlob(1000));
    EXPECT_EQ(arrived.events().front()->peripheral->uuid, radio->centralUuid());
}

// A report that answers nothing the central asked (a confirmation of a
// characteristic it is not writing, a value it is not reading, one with no
// characteristic) is ignored: the transfer under way neither advances nor
// loses its watchdog, and its own answers complete it.
TEST_F(BluetoothCentralData, AConfirmedWriteOfAnotherCharacteristicDoesNotAdvanceTheBlob)
{
    connected();
    // Holds back the real confirmation of the begin value, so that the reports made by hand below
    // are the only ones the central sees.
    radio->queue()->suspend();
    ASSERT_TRUE(central->writeCharacteristicBlob(characteristic(writable), btBytes("blob"), owner->bom, owner->eom));
    const auto other = characteristic(makeUuid());
    central->platformDidWriteCharacteristicValue(*radio->centralFace(), device(), other);
    central->platformDidWriteCharacteristicValue(*radio->centralFace(), device(), nullptr);
    central->platformDidReadCharacteristicValue(*radio->centralFace(), device(), characteristic(writable),
                                                btBytes("pushed"));
    central->platformFailedToWriteCharacteristicValue(*radio->centralFace(), device(), other, std::string("lie"));
    EXPECT_EQ(requests("writeValue"), 2u) << "the reset and the begin value only";
    // A watchdog disarmed by a stray report would leave the transfer with nothing to end it if its
    // real answer never came.
    EXPECT_TRUE(central->readOrWriteWatchdog.isArmed());
    radio->queue()->unsuspend();
    ASSERT_TRUE(events.waitFor("DidWriteCharacteristicBlob"));
    settle();
    EXPECT_EQ(requests("writeValue"), 4u) << "the reset, begin, the one slice, end";
    for (const auto& written : events.events<BTCentralDidWriteCharacteristic>("DidWriteCharacteristic")) {
        EXPECT_EQ(written->characteristic->uuid, writable);
    }
    EXPECT_EQ(events.count("DidReadCharacteristic"), 0u);
    EXPECT_EQ(events.count("CommunicationFailure"), 0u);
    EXPECT_EQ(central->peripheralState(), BTCentralManagerState::connected);
}

TEST_F(BluetoothCentralData, AValueOfAnotherCharacteristicDuringABlobReadLeavesTheReadToItsOwnAnswers)
{
    connected(64);
    owner->setBlob(readable, btBytes(centralDataBlob(300)));
    radio->queue()->suspend();
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    // The empty pointer is written with its type because a bare nullptr would keep the braced list
    // from having one element type.
    for (const auto& pushed : {characteristic(writable), characteristic(makeUuid()), Halvik::BTCharacteristicPtr()}) {
        central->platformDidReadCharacteristicValue(*radio->centralFace(), device(), pushed, nullptr);
        central->platformFailedToReadCharacteristicValue(*radio->centralFace(), device(), pushed, std::nullopt);
    }
    // Here the characteristic is the right one but the kind of report is wrong: a write
    // confirmation must not advance a read.
    central->platformDidWriteCharacteristicValue(*radio->centralFace(), device(), characteristic(readable));
    EXPECT_TRUE(central->readOrWriteWatchdog.isArmed());
    radio->queue()->unsuspend();
    ASSERT_TRUE(events.waitFor("DidReadCharacteristicBlob"));
    settle();
    const auto blob = events.events<BTCentralDidReadCharacteristicBlob>("DidReadCharacteristicBlob");
    ASSERT_EQ(blob.size(), 1u);
    EXPECT_EQ(btText(blob.front()->value), centralDataBlob(300));
    EXPECT_EQ(events.count("CommunicationFailure"), 0u);
}

TEST_F(BluetoothCentralData, ACancelAfterTheEndValueWasSentGivesBothEventsInOrder)
{
    connected();
    radio->setValueReport(1 + 3, Report::hold); // begin, the one slice, then the end value
    ASSERT_TRUE(central->writeCharacteristicBlob(characteristic(writable), btBytes("tiny"), owner->bom, owner->eom));
    // The fourth write is the end value, after the reset, begin and the one slice. Cancelling
    // before it was sent would test an ordinary early cancel instead.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requests("writeValue") == 4; }));
    settle();
    // The cancel is still accepted because the end value's confirmation is held, so the transfer
    // is open although nothing is left to send.
    EXPECT_TRUE(central->cancelWriteCharacteristicBlob());
    radio->releaseHeldReports();
    ASSERT_TRUE(events.waitFor("WriteCharacteristicBlobCancelled"));
    const auto names = events.names();
    // Guards the end() - 2 below, which would point before the start of a shorter list.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              std::vector<std::string>({"DidWriteCharacteristicBlob", "WriteCharacteristicBlobCancelled"}));
}

TEST_F(BluetoothCentralData, AReadFailureDuringABlobReadAborts)
{
    connected();
    owner->setBlob(readable, btBytes(centralDataBlob(1000)));
    // Value 6 is the fifth read, after the reset, begin and three slices, so four reads succeed
    // before the failure.
    radio->setValueReport(1 + 5, Report::fail);
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    ASSERT_TRUE(events.waitFor("FinalisedConnection"));
    EXPECT_EQ(events.count("CommunicationFailure"), 1u);
    EXPECT_EQ(events.count("DidReadCharacteristicBlob"), 0u);
    EXPECT_EQ(events.count("DidReadCharacteristic"), 4u);
    EXPECT_EQ(requests("disconnect"), 1u);
}

TEST_F(BluetoothCentralData, APeerThatNeverEndsABlobIsCutOffAtTheLimit)
{
    constexpr std::int64_t limit = 64 * 1024;
    connected(185, limit);
    // Replaces every answer, the begin value included, so the central sees neither marker and only
    // the limit can stop the read.
    radio->setReadAnswer([] { return btBytes(std::string(185, 'z')); });
    ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    ASSERT_TRUE(events.waitFor("FinalisedConnection"));
    EXPECT_EQ(events.count("CommunicationFailure"), 1u);
    EXPECT_EQ(events.count("DidReadCharacteristicBlob"), 0u);
    // 65536 / 185 is 354 whole values, or 65490 bytes. Value 355 would bring the total to 65675,
    // so it is read and reported but ends the connection.
    EXPECT_EQ(events.count("DidReadCharacteristic"), static_cast<std::size_t>(limit / 185 + 1))
        << "every value that fits, and the one that would not";
    EXPECT_EQ(requests("readValue"), static_cast<std::size_t>(limit / 185 + 1));
}
