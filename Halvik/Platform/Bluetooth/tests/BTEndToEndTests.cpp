// Two devices in one process, a central and a peripheral, each with its
// owner and scratch folder, moving documents over the loopback radio. Owners
// store a document only when its transfer is reported good, by atomic
// replace, so a refused or broken transfer leaves the good copy as it was.
#include "Halvik/Platform/Bluetooth/tests/BTCentralFixture.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>

#include <openssl/evp.h>

#include <random>

using namespace Halvik;
using VelmorTest::btBytes;
using VelmorTest::pumpMainLoopUntil;

namespace {

// Returns the raw digest, 32 bytes for SHA-256. The length is passed to the string because a
// digest may contain zero bytes. Comparing digests keeps a failure message short where whole
// documents would fill the log.
std::string endToEndSha256(const Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.byteArray().data(), bytes.byteArray().size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Text, binary noise and runs of 0x00 and 0xFF, made from a seed.
BytesPtr endToEndDocument(std::size_t length, unsigned seed)
{
    // The generator's sequence is fixed by its seed, so the same length and seed give the same
    // bytes on each call. Callers rely on this when they build a document again to compare it.
    std::mt19937 random(seed);
    ByteArray bytes;
    const std::string text = "VelmorDocs moves this document over the air. ";
    while (bytes.size() < length) {
        switch (random() % 4) {
        case 0:
            bytes.insert(bytes.end(), text.begin(), text.end());
            break;
        case 1:
            for (int i = 0; i < 300; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
            break;
        case 2:
            // Runs are 200 to 499 bytes long, as random() % 300 gives 0 to 299.
            bytes.insert(bytes.end(), 200 + random() % 300, 0x00);
            break;
        default:
            bytes.insert(bytes.end(), 200 + random() % 300, 0xFF);
            break;
        }
    }
    // The loop adds whole pieces and can overshoot by up to 498 bytes, when a run of 499 starts
    // one byte short of the end. This cuts the result to the exact length.
    bytes.resize(length);
    return std::make_shared<BytesIOS>(bytes);
}

// A device's owner: keeps what arrives in its scratch folder.
class EndToEndStore {
public:
    void store(const BytesPtr& bytes)
    {
        // The file is written before the counter goes up. Tests wait for the counter and then read
        // the file, so the other order could show them the old content.
        filesystem->writeToFile((folder / "received.bin").string(), *bytes, WriteMode::createOrTruncate);
        ++stored;
    }
    BytesPtr content() const { return filesystem->readFromFile((folder / "received.bin").string()); }
    std::vector<std::string> files() const { return filesystem->listDirectory(folder.path().string()); }

    VelmorTest::TempDir folder;
    std::shared_ptr<Filesystem> filesystem = std::make_shared<FilesystemIOS>();
    // Atomic because event handlers raise it while the test polls it from its own thread.
    std::atomic<int> stored{0};
};

// Links each side's result event to a store: blobs read by the central go to centralStore, and
// blobs received by the peripheral go to peripheralStore. Tests then judge a transfer by the file
// and the counter of the receiving side.
class BluetoothEndToEnd : public VelmorTest::BTCentralFixture {
protected:
    void SetUp() override
    {
        // The documents must exist before randomMarkers(), which searches them.
        documentA = endToEndDocument(300 * 1024, 1);
        documentB = endToEndDocument(100 * 1024, 2);
        randomMarkers();
        make(185, BTDefaultMaximumBlobSize);
        owner->setBlob(readable, documentA);
        // The handlers hold the stores by shared pointer rather than through the fixture, so a
        // delivery still running after unsubscribe has a live store to write to.
        centralSubscription = BTEventBus::centralDidReadCharacteristicBlob()->subscribe(
            [store = centralStore](const std::shared_ptr<BTCentralDidReadCharacteristicBlob>& event) {
                store->store(event->value);
            });
        peripheralSubscription = BTEventBus::peripheralCharacteristicFinishedReading()->subscribe(
            [store = peripheralStore](const std::shared_ptr<BTPeripheralCharacteristicFinishedReadingEvent>& event) {
                store->store(event->bytes);
            });
    }
    void TearDown() override
    {
        // The dispatchers are reached through BTEventBus and not owned by this fixture, so without
        // this a later test's transfers would still be written to these stores.
        centralSubscription->unsubscribe();
        peripheralSubscription->unsubscribe();
        BTCentralFixture::TearDown();
    }

    // Random 8-byte markers that occur in no document, neither a prefix of the other.
    void randomMarkers()
    {
        std::random_device device;
        while (true) {
            ByteArray bom(8), eom(8);
            for (auto& byte : bom) {
                byte = static_cast<std::uint8_t>(device());
            }
            for (auto& byte : eom) {
                byte = static_cast<std::uint8_t>(device());
            }
            owner->bom = std::make_shared<BytesIOS>(bom);
            owner->eom = std::make_shared<BytesIOS>(eom);
            // Both markers are 8 bytes long, so being different is enough to keep either from
            // being a prefix of the other.
            bool clean = bom != eom;
            // The later documents are checked too, because the markers stay the same for the whole
            // test. A marker inside a document could be taken for its start or end. The four hold
            // 800 KiB, so for random 8-byte values a second round is very unlikely.
            for (const auto& document : {documentA, documentB, nextA(), nextB()}) {
                clean = clean && !document->contains(*owner->bom) && !document->contains(*owner->eom);
            }
            if (clean) {
                return;
            }
        }
    }

    // Same length as documentA but another seed, so a store that kept the old document cannot pass
    // for one that took the new. Each call builds the document again with equal content.
    BytesPtr nextA() const { return endToEndDocument(300 * 1024, 3); }
    BytesPtr nextB() const { return endToEndDocument(100 * 1024, 4); }

    void readDocument()
    {
        // Checks only that the transfer was accepted; its outcome arrives later as an event. A
        // failed ASSERT leaves this helper and not the test that called it.
        ASSERT_TRUE(central->readCharacteristicBlob(characteristic(readable), owner->bom, owner->eom));
    }
    void writeDocument(const BytesPtr& document)
    {
        ASSERT_TRUE(central->writeCharacteristicBlob(characteristic(writable), document, owner->bom, owner->eom));
    }
    void reconnect()
    {
        // The log keeps earlier connections, so the wait is for one more than the count taken
        // before the request.
        const auto connections = events.count("ConnectedToPeripheral");
        central->connectToPeripheral(device(), service, {readable, writable}, reset);
        ASSERT_TRUE(events.waitFor("ConnectedToPeripheral", connections + 1));
    }
    void expectStored(const EndToEndStore& store, const BytesPtr& document)
    {
        EXPECT_EQ(endToEndSha256(*store.content()), endToEndSha256(*document));
        EXPECT_EQ(store.files(), std::vector<std::string>({"received.bin"})) << "no temporary file is left";
    }

    BytesPtr documentA, documentB;
    std::shared_ptr<EndToEndStore> centralStore = std::make_shared<EndToEndStore>();
    std::shared_ptr<EndToEndStore> peripheralStore = std::make_shared<EndToEndStore>();
    std::shared_ptr<Subscription<std::shared_ptr<BTCentralDidReadCharacteristicBlob>>> centralSubscription;
    std::shared_ptr<Subscription<std::shared_ptr<BTPeripheralCharacteristicFinishedReadingEvent>>>
        peripheralSubscription;
};

} // namespace

// One run through all phases on the same two devices, so counts build up: each store stands at 1
// after the good transfers, stays there through the faults, and reaches 2 at the end.
TEST_F(BluetoothEndToEnd, DocumentsMoveBothWaysAndFaultsLeaveTheGoodCopies)
{
    connect(reset);

    // Peripheral to central, then central to peripheral.
    readDocument();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return centralStore->stored == 1; }, std::chrono::seconds(60)));
    expectStored(*centralStore, documentA);
    writeDocument(documentB);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return peripheralStore->stored == 1; }, std::chrono::seconds(60)));
    expectStored(*peripheralStore, documentB);

    // A changed byte in flight is refused.
    radio->changeByteOfValue(radio->valuesCarried() + 10, 5);
    readDocument();
    ASSERT_TRUE(events.waitFor("ReceivedBadChecksum"));
    radio->changeByteOfValue(radio->valuesCarried() + 10, 5);
    writeDocument(documentB);
    // The first such event came from the good write, so this is the second. The central reports it
    // for the damaged write too, so it does not show that the peripheral accepted the document;
    // the store's count does.
    ASSERT_TRUE(events.waitFor("DidWriteCharacteristicBlob", 2));
    settle();
    EXPECT_EQ(centralStore->stored, 1);
    EXPECT_EQ(peripheralStore->stored, 1);
    expectStored(*centralStore, documentA);
    expectStored(*peripheralStore, documentB);

    // A link cut after the 40th value ends a read; the reset write of the
    // next connection drops the peripheral's stale provider.
    owner->setBlob(readable, nextA());
    radio->cutLinkAfter(radio->valuesCarried() + 40);
    readDocument();
    ASSERT_TRUE(events.waitFor("FinalisedConnection", 1));
    EXPECT_EQ(events.count("CommunicationFailure"), 1u);
    // The cut leaves the half-used provider on the peripheral. It goes only with the reset write
    // of the next connection.
    EXPECT_EQ(peripheral->providers.count(), 1);
    // Lifted before reconnecting, since the cut point has been reached and the reset write is
    // itself a carried value.
    radio->cutLinkAfter(std::nullopt);
    reconnect();
    EXPECT_EQ(peripheral->providers.count(), 0);
    expectStored(*centralStore, documentA);

    // The same for a write, whose stale consumer the reset drops.
    radio->cutLinkAfter(radio->valuesCarried() + 40);
    writeDocument(nextB());
    ASSERT_TRUE(events.waitFor("FinalisedConnection", 2));
    EXPECT_EQ(peripheral->consumers.count(), 1);
    radio->cutLinkAfter(std::nullopt);
    reconnect();
    EXPECT_EQ(peripheral->consumers.count(), 0);
    // Gives any late delivery time to reach the store before the old document is checked.
    settle();
    expectStored(*peripheralStore, documentB);

    // Clean transfers afterwards store the new documents.
    readDocument();
    // Reaching 2 here also relies on the failed transfers above having added nothing.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return centralStore->stored == 2; }, std::chrono::seconds(60)));
    expectStored(*centralStore, nextA());
    writeDocument(nextB());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return peripheralStore->stored == 2; }, std::chrono::seconds(60)));
    expectStored(*peripheralStore, nextB());
}
