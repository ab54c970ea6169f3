/*
 * Checks the two halves of the transfer protocol without a radio or manager. The provider turns a
 * blob into a begin marker, slices, and an end marker followed by four checksum digits; the
 * consumer takes such values one by one and rebuilds the blob. Each half is first tested alone
 * against tables of exact values, and the last test feeds the output of one into the other. A
 * missing marker switches either side to sending or taking a whole blob as one value.
 */
#include "Halvik/Platform/Bluetooth/BTCharacteristicDataConsumer.h"
#include "Halvik/Platform/Bluetooth/BTCharacteristicDataProvider.h"
#include "Halvik/Platform/Bluetooth/tests/BTEventRecorder.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include <boost/uuid/random_generator.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Halvik;

namespace {

BytesPtr protocolBytes(const std::string& text)
{
    return std::make_shared<BytesIOS>(ByteArray(text.begin(), text.end()));
}

std::string protocolText(const BytesPtr& bytes)
{
    return bytes ? std::string(bytes->byteArray().begin(), bytes->byteArray().end()) : std::string("<none>");
}

// An absent marker is passed on as a null pointer, which is how the provider knows that it has
// none; an empty string would be a marker of length zero.
BTCharacteristicDataProvider protocolProvider(std::optional<std::string> bom, std::optional<std::string> eom,
                                              const std::string& blob, Halvik::BTClock clock = btSystemClock())
{
    return BTCharacteristicDataProvider(std::make_shared<BTPeripheral>(boost::uuids::random_generator()()),
                                        std::make_shared<BTCharacteristic>(boost::uuids::random_generator()()),
                                        bom ? protocolBytes(*bom) : nullptr, eom ? protocolBytes(*eom) : nullptr,
                                        protocolBytes(blob), std::move(clock));
}

BTCharacteristicDataConsumer protocolConsumer(std::optional<std::string> bom, std::optional<std::string> eom)
{
    return BTCharacteristicDataConsumer(std::make_shared<BTPeripheral>(boost::uuids::random_generator()()),
                                        std::make_shared<BTCharacteristic>(boost::uuids::random_generator()()),
                                        bom ? protocolBytes(*bom) : nullptr, eom ? protocolBytes(*eom) : nullptr);
}

} // namespace

TEST(BluetoothProtocol, ChecksumTextIsTheFletcherVariantThatCannotTellZeroFromFF)
{
    EXPECT_EQ(protocolBytes("VelmorDocs")->calculateFletcher16Hex(), "3AC3");
    // The text shows two check bytes, not the raw sums. For "abc" the sums modulo 255 are 39 and
    // 76. The first byte is 255 - (39 + 76) = 140, hex 8C, and the second 255 - (39 + 140) = 76,
    // hex 4C.
    EXPECT_EQ(protocolBytes("abc")->calculateFletcher16Hex(), "8C4C");
    // Both sums are 0 here, so each check byte is 255 and an empty blob gives FFFF, not 0000.
    EXPECT_EQ(protocolBytes("")->calculateFletcher16Hex(), "FFFF");
    // Sums modulo 255 see 0x00 and 0xFF alike: the documented limit.
    EXPECT_EQ(protocolBytes(std::string("a\x00" "b", 3))->calculateFletcher16Hex(), "B586");
    // The literal is split because b is a hex digit that the escape would swallow. In the line
    // above, the explicit length of 3 keeps the zero byte from ending the string.
    EXPECT_EQ(protocolBytes("a\xFF" "b")->calculateFletcher16Hex(), "B586");
}

TEST(BluetoothProtocol, ProviderSequences)
{
    struct Case {
        const char* name;
        std::optional<std::string> bom, eom;
        std::string blob;
        std::int64_t chunk;
        std::vector<std::string> values;
    };
    // The chunk size cuts only the data: ten bytes in chunks of 4 give 4, 4 and 2, while the end
    // value of 7 bytes goes out whole. Without a begin marker nothing is cut, and the end marker
    // is not used either.
    const std::vector<Case> cases = {
        {"markers", "<<<", ">>>", "VelmorDocs", 4, {"<<<", "Velm", "orDo", "cs", ">>>3AC3"}},
        {"empty blob", "<<<", ">>>", "", 4, {"<<<", ">>>FFFF"}},
        {"one-byte markers", "B", "E", std::string(45, 'x'), 20,
         {"B", std::string(20, 'x'), std::string(20, 'x'), std::string(5, 'x'),
          "E" + protocolBytes(std::string(45, 'x'))->calculateFletcher16Hex()}},
        {"no begin marker", std::nullopt, ">>>", "VelmorDocs", 4, {"VelmorDocs"}},
        {"no end marker", "<<<", std::nullopt, "VelmorDocs", 4, {"<<<", "Velm", "orDo", "cs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = protocolProvider(c.bom, c.eom, c.blob);
        provider._chunkSize = c.chunk;
        EXPECT_EQ(provider.state, BTCharacteristicDataProviderState::waiting);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(protocolText(provider.getNextBytes()), c.values[i]) << "value " << i;
            // With an end marker, or with no begin marker, the provider knows its last value and
            // completes along with it. With a begin marker only, it is still writing after the
            // last slice, and the next call, which returns null, completes it.
            const bool last = i + 1 == c.values.size() && (c.eom || !c.bom);
            EXPECT_EQ(provider.state, last ? BTCharacteristicDataProviderState::complete
                                           : BTCharacteristicDataProviderState::writing)
                << "value " << i;
        }
        EXPECT_EQ(provider.getNextBytes(), nullptr) << "nothing after the last value";
        EXPECT_EQ(provider.state, BTCharacteristicDataProviderState::complete);
        EXPECT_EQ(provider.getNextBytes(), nullptr);
    }
}

TEST(BluetoothProtocol, ProviderSingleValueIsTheBlobItselfAndChunkChangesApplyToTheNextSlice)
{
    auto single = protocolProvider(std::nullopt, std::nullopt, "whole");
    // Compares pointers: the single value is the blob object itself, not a copy.
    EXPECT_EQ(single.getNextBytes(), single.bytesToWrite);

    auto provider = protocolProvider("<", ">", "abcdefghij");
    provider._chunkSize = 2;
    EXPECT_EQ(protocolText(provider.getNextBytes()), "<");
    EXPECT_EQ(protocolText(provider.getNextBytes()), "ab");
    provider._chunkSize = 5;
    // The position counts bytes already sent, not slices. After "ab" it stands at 2, so a chunk of
    // 5 gives bytes 2 to 6 and the next slice starts at h.
    EXPECT_EQ(protocolText(provider.getNextBytes()), "cdefg");
    provider._chunkSize = 1;
    EXPECT_EQ(protocolText(provider.getNextBytes()), "h");
}

TEST(BluetoothProtocol, ProviderStampsActivityFromItsClock)
{
    VelmorTest::BTHandClock clock;
    auto provider = protocolProvider("<", ">", "ab", clock.clock());
    // The stamp is already set on construction, so a provider that is never read can still go
    // stale.
    const auto made = provider.lastActivity;
    clock.advance(12.5);
    provider.getNextBytes();
    EXPECT_DOUBLE_EQ(provider.lastActivity.timeIntervalSince1970() - made.timeIntervalSince1970(), 12.5);
    EXPECT_EQ(provider.debugTimestampBOM, provider.lastActivity);
}

TEST(BluetoothProtocol, ConsumerSequences)
{
    // actual is the checksum taken from the end value, expected the one computed over the bytes
    // received. The names are easily read the other way round.
    struct Case {
        const char* name;
        std::optional<std::string> bom, eom;
        std::vector<std::string> values;
        BTCharacteristicDataConsumerState state;
        std::string complete;
        std::optional<std::string> actual, expected;
    };
    using S = BTCharacteristicDataConsumerState;
    // Only exactly four digits after the end marker count as a checksum; with two or five, actual
    // stays absent but the transfer still completes. Data that comes before a begin value is kept
    // until that value clears it, which is why "junk" vanishes in one row and is the result in the
    // row with equal markers, where no begin is ever seen.
    const std::vector<Case> cases = {
        {"whole blob", "<<<", ">>>", {"<<<", "Velm", "orDocs", ">>>3AC3"}, S::complete, "VelmorDocs", "3AC3", "3AC3"},
        {"short checksum", "<<<", ">>>", {"<<<", "VelmorDocs", ">>>3A"}, S::complete, "VelmorDocs", std::nullopt,
         "3AC3"},
        {"long checksum", "<<<", ">>>", {"<<<", "abc", ">>>8C4C4"}, S::complete, "abc", std::nullopt, "8C4C"},
        {"bytes after a begin marker are dropped", "<<<", ">>>", {"<<<xyz", "abc", ">>>8C4C"}, S::complete, "abc",
         "8C4C", "8C4C"},
        {"data before a begin value is discarded", "<<<", ">>>", {"junk", "<<<", "abc", ">>>8C4C"}, S::complete, "abc",
         "8C4C", "8C4C"},
        {"end right away", "<<<", ">>>", {">>>FFFF"}, S::complete, "", "FFFF", "FFFF"},
        {"equal markers: a marker value ends, never begins", "##", "##", {"junk", "##"}, S::complete, "junk", std::nullopt,
         protocolBytes("junk")->calculateFletcher16Hex()},
        {"empty value changes nothing", "<<<", ">>>", {"<<<", "ab", "", "c", ">>>8C4C"}, S::complete, "abc", "8C4C",
         "8C4C"},
        {"no end marker: first value completes", "<<<", std::nullopt, {"<<<anything"}, S::complete, "<<<anything",
         std::nullopt, std::nullopt},
        {"unfinished", "<<<", ">>>", {"<<<", "abc"}, S::reading, "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto consumer = protocolConsumer(c.bom, c.eom);
        EXPECT_EQ(consumer.state, S::waiting);
        for (const auto& value : c.values) {
            consumer.updateCharacteristic(protocolBytes(value));
        }
        EXPECT_EQ(consumer.state, c.state);
        // In the unfinished row "abc" has arrived, yet the result is an empty buffer: partial data
        // is not handed out, and null is not returned.
        EXPECT_EQ(protocolText(consumer.completeBytes()), c.complete);
        EXPECT_EQ(consumer.actualChecksum, c.actual);
        EXPECT_EQ(consumer.expectedChecksum, c.expected);
    }
}

TEST(BluetoothProtocol, CompleteConsumerFedASecondBlobCompletesAgainWithNewChecksums)
{
    auto consumer = protocolConsumer("<<<", ">>>");
    for (const auto* value : {"<<<", "VelmorDocs", ">>>3AC3"}) {
        consumer.updateCharacteristic(protocolBytes(value));
    }
    ASSERT_EQ(consumer.state, BTCharacteristicDataConsumerState::complete);
    // A begin value is accepted in the complete state too: it clears the old bytes and starts
    // over. If the old ones stayed, the new checksum would cover both blobs.
    consumer.updateCharacteristic(protocolBytes("<<<"));
    EXPECT_EQ(consumer.state, BTCharacteristicDataConsumerState::reading);
    EXPECT_EQ(consumer.completeBytes()->count(), 0) << "not complete, so an empty buffer";
    consumer.updateCharacteristic(protocolBytes("abc"));
    consumer.updateCharacteristic(protocolBytes(">>>8C4C"));
    EXPECT_EQ(consumer.state, BTCharacteristicDataConsumerState::complete);
    EXPECT_EQ(protocolText(consumer.completeBytes()), "abc");
    EXPECT_EQ(consumer.actualChecksum, "8C4C");
    EXPECT_EQ(consumer.expectedChecksum, "8C4C");
}

TEST(BluetoothProtocol, ProviderOutputRebuildsInAConsumerForManySizes)
{
    // 0 sends no slice at all, and 19, 20 and 21 lie on either side of the smallest slice the
    // manager uses.
    for (const std::int64_t length : {0, 1, 19, 20, 21, 185, 1000}) {
        std::string blob;
        for (std::int64_t i = 0; i < length; ++i) {
            // 37 is odd, so any 256 bytes in a row take every value once, zero and 0xFF included.
            // Neighbours differ by 37 modulo 256 while those in the markers differ by 1, so no
            // slice can start with a marker and be mistaken for one.
            blob.push_back(static_cast<char>((i * 37) % 256));
        }
        auto provider = protocolProvider("\x01\x02\x03\x04\x05\x06\x07\x08", "\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8", blob);
        auto consumer = protocolConsumer("\x01\x02\x03\x04\x05\x06\x07\x08", "\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8");
        while (auto value = provider.getNextBytes()) {
            consumer.updateCharacteristic(value);
        }
        ASSERT_EQ(consumer.state, BTCharacteristicDataConsumerState::complete) << length;
        EXPECT_EQ(protocolText(consumer.completeBytes()), blob) << length;
        EXPECT_EQ(consumer.actualChecksum, consumer.expectedChecksum) << length;
    }
}
