#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/Base64.h"
#include "Halvik/Util/Hex.h"
#include "Halvik/Util/ToBytes.h"
#include "Halvik/iOS/PlatformIOS/BytesFactoryIOS.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Halvik;

namespace {

// Makes BytesIOS buffers and counts how many it made.
class CountingBytesFactory : public BytesFactoryIOS {
public:
    using BytesFactoryIOS::emptyBytes;
    BytesPtr fromUTF8String(const std::string& text) const override
    {
        ++made;
        return BytesFactoryIOS::fromUTF8String(text);
    }
    BytesPtr emptyBytes(std::int64_t size) const override
    {
        ++made;
        return BytesFactoryIOS::emptyBytes(size);
    }
    BytesPtr fromHex(const std::string& text) const override
    {
        ++made;
        return BytesFactoryIOS::fromHex(text);
    }
    BytesPtr fromBase64(const std::string& text) const override
    {
        ++made;
        return BytesFactoryIOS::fromBase64(text);
    }
    mutable std::atomic<int> made{0};
};

} // namespace

TEST(BytesHelpers, HexAndBase64RoundTrip)
{
    BytesIOS data(ByteArray{0x00, 0xAB, 0xFF, 0x10});
    EXPECT_EQ(Hex::encode(data), "00abff10");
    EXPECT_EQ(Hex::decode("00ABff10")->byteArray(), data.byteArray());
    EXPECT_EQ(Base64::encode(data), "AKv/EA==");
    EXPECT_EQ(Base64::decode("AKv/\r\nEA==")->byteArray(), data.byteArray());
    EXPECT_EQ(toBytes("h\xC3\xA9")->byteArray(), (ByteArray{'h', 0xC3, 0xA9}));
}

TEST(BytesHelpers, ReplacedFactoryMakesTheBuffersOfLaterHelpers)
{
    auto counting = std::make_shared<CountingBytesFactory>();
    Platform::Factory().setBytesFactory(counting);
    EXPECT_EQ(Platform::Factory().bytesFactory(), counting);
    toBytes("text");
    Hex::decode("00");
    Base64::decode("AA==");
    BytesIOS("abc").subBytes(0, 1);
    BytesIOS("abc").subBytes(2, 1);
    EXPECT_EQ(counting->made, 5);
}
