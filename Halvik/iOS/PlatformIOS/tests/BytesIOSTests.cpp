/*
 * Checks byte buffers and their factory: checksums, hex and Base64, bounds, searching and
 * compression. Compressed data is also passed through zlib directly, so an error that gzip() and
 * gunzip() share can't hide in a round trip. The tests also pin down what bad input gives: an
 * empty buffer, an empty string or an absent value, depending on the method.
 */
#include "Halvik/iOS/PlatformIOS/BytesFactoryIOS.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace Halvik;

namespace {

BytesPtr bytes(const std::string& text)
{
    return std::make_shared<BytesIOS>(text);
}

// Adding 16 to the 15 window bits makes zlib accept a gzip header only, so data in plain zlib
// format fails here. The output is a fixed 65536 bytes and inflate is called once, so longer text
// would not reach Z_STREAM_END.
std::string zlibInflate(const ByteArray& data)
{
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, 15 + 16), Z_OK);
    std::string out(1 << 16, '\0');
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

// compressBound gives the worst case for the allocation; compress then lowers size to the bytes
// really written, and the array is cut to that. The result has a zlib header, not a gzip one.
ByteArray zlibDeflate(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    ByteArray out(size);
    EXPECT_EQ(::compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())), Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(BytesIOS, Fletcher16CheckValues)
{
    // These are the check bytes to append, not the two sums. For "abcde" the sums are 240 and 200:
    // the first byte is 255 - (440 % 255) = 70, or 46, and the second 255 - (310 % 255) = 200, or
    // C8. Empty text has sums of 0, which gives FFFF.
    const std::pair<const char*, const char*> cases[] = {
        {"", "FFFF"},
        {"abcde", "46C8"},
        {"abcdef", "8820"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(bytes(text)->calculateFletcher16Hex(), expected) << text;
    }
}

TEST(BytesIOS, Fletcher16CheckBytesZeroTheSum)
{
    auto data = bytes("some content");
    // The order of the two bytes matters. With "abcde", 70 takes the sums from 240 and 200 to 55
    // and 0, and 200 then takes both to 0.
    auto check = BytesFactoryIOS().fromHex(data->calculateFletcher16Hex());
    data->append(*check);
    unsigned sum1 = 0, sum2 = 0;
    for (auto b : data->byteArray()) {
        sum1 = (sum1 + b) % 255;
        sum2 = (sum2 + sum1) % 255;
    }
    EXPECT_EQ(sum1, 0u);
    EXPECT_EQ(sum2, 0u);
}

TEST(BytesIOS, HexBothWays)
{
    BytesIOS data(ByteArray{0x00, 0xAB, 0xFF});
    EXPECT_EQ(data.toHex(), "00abff");
    EXPECT_EQ(BytesFactoryIOS().fromHex("00ABff")->byteArray(), (ByteArray{0x00, 0xAB, 0xFF}));
    // The explicit std::int64_t picks the constructor that takes a length, here a buffer with no
    // bytes.
    EXPECT_EQ(BytesIOS(std::int64_t{0}).toHex(), "");
    EXPECT_EQ(BytesFactoryIOS().fromHex("")->count(), 0);
    // Malformed text gives an empty buffer rather than a partial one.
    for (const char* bad : {"abc", "zz", "0g", "a"}) {
        EXPECT_EQ(BytesFactoryIOS().fromHex(bad)->count(), 0) << bad;
    }
}

TEST(BytesIOS, Base64LineBreaksAfter76Characters)
{
    // 57 bytes are 19 groups of three, which make 19 * 4 = 76 characters. A line that is exactly
    // full gets no break after it; the 58th byte below is what brings one.
    BytesIOS fiftySeven(std::int64_t{57});
    EXPECT_EQ(fiftySeven.toBase64().size(), 76u);
    EXPECT_EQ(fiftySeven.toBase64().find('\r'), std::string::npos);

    BytesIOS fiftyEight(std::int64_t{58});
    const auto text = fiftyEight.toBase64();
    ASSERT_GT(text.size(), 78u);
    EXPECT_EQ(text.substr(76, 2), "\r\n");
    EXPECT_EQ(text.substr(78), "AA==");
    EXPECT_EQ(fiftyEight.toBase64WithoutLinebreaks(), text.substr(0, 76) + "AA==");
}

TEST(BytesIOS, Base64Table)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    BytesFactoryIOS factory;
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(bytes(plain)->toBase64(), encoded) << plain;
        EXPECT_EQ(factory.fromBase64(encoded)->toString(), plain) << encoded;
    }
}

TEST(BytesIOS, Base64DecodeSkipsLineBreaksAndRejectsGarbage)
{
    BytesFactoryIOS factory;
    // 200 bytes encode to 268 characters, so the wrapped text has three line breaks to skip.
    BytesIOS data(std::string(200, 'x'));
    const auto wrapped = data.toBase64();
    ASSERT_NE(wrapped.find("\r\n"), std::string::npos);
    EXPECT_EQ(factory.fromBase64(wrapped)->byteArray(), data.byteArray());
    EXPECT_EQ(factory.fromBase64(" Zm9v\n YmFy ")->toString(), "foobar");
    // In turn: a length that isn't a multiple of four, data after padding, a single symbol that
    // can't fill a byte, and padding alone.
    for (const char* bad : {"Zm9", "Zg==Zg==", "Z===", "="}) {
        EXPECT_EQ(factory.fromBase64(bad)->count(), 0) << bad;
    }
}

TEST(BytesIOS, ToStringIsEmptyForInvalidUtf8)
{
    EXPECT_EQ(bytes("h\xC3\xA9llo")->toString(), "h\xC3\xA9llo");
    // In turn: a byte UTF-8 never uses, a sequence cut short, an overlong form of '/', a
    // surrogate, and a code point above U+10FFFF.
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_EQ(bytes(bad)->toString(), "") << "invalid sequence accepted";
    }
}

TEST(BytesIOS, IndexAccessOutOfRange)
{
    BytesIOS data("abc");
    EXPECT_EQ(data.at(0), 'a');
    EXPECT_EQ(data.at(3), std::nullopt);
    EXPECT_EQ(data.at(-1), std::nullopt);
    // Writes outside the buffer and writes of an absent value are ignored; they neither grow the
    // buffer nor throw.
    data.setAt(3, 'x');
    data.setAt(-1, 'x');
    data.setAt(1, std::nullopt);
    EXPECT_EQ(data.count(), 3);
    EXPECT_EQ(data.toString(), "abc");
    data.setAt(1, 'B');
    EXPECT_EQ(data.toString(), "aBc");
}

TEST(BytesIOS, SubBytesAndRange)
{
    BytesIOS data("abcdef");
    // subBytes takes the index of the last byte, while range stops before its end: subBytes(1, 3)
    // gives three bytes and range(2, 4) two. Out of bounds, the first clamps and the second gives
    // an absent value.
    EXPECT_EQ(data.subBytes(2, 1)->count(), 0);
    EXPECT_EQ(data.subBytes(6, 6)->count(), 0);
    EXPECT_EQ(data.subBytes(0, 5)->toString(), "abcdef");
    EXPECT_EQ(data.subBytes(1, 3)->toString(), "bcd");
    EXPECT_EQ(data.subBytes(-2, 9)->toString(), "abcdef"); // clamped, never read past

    EXPECT_EQ((*data.range(0, 6))->toString(), "abcdef");
    EXPECT_EQ((*data.range(2, 4))->toString(), "cd");
    EXPECT_EQ(data.range(0, 7), std::nullopt);
    EXPECT_EQ(data.range(-1, 2), std::nullopt);
}

TEST(BytesIOS, SearchAndPrefixTests)
{
    auto data = bytes("hello world");
    auto empty = bytes("");
    EXPECT_TRUE(data->startsWith(*bytes("hello")));
    EXPECT_FALSE(data->startsWith(*bytes("world")));
    EXPECT_TRUE(data->endsWith(*bytes("world")));
    // An empty pattern counts as prefix and suffix but is never found by a search, and two empty
    // buffers don't count as identical.
    EXPECT_TRUE(data->startsWith(*empty));
    EXPECT_TRUE(data->endsWith(*empty));
    EXPECT_FALSE(data->contains(*empty));
    EXPECT_EQ(data->startingIndexOf(*empty), std::nullopt);
    EXPECT_EQ(data->startingIndexOf(*bytes("o")), 4);
    EXPECT_EQ(data->startingIndexOf(*bytes("o w")), 4);
    EXPECT_EQ(data->startingIndexOf(*bytes("low")), std::nullopt);
    EXPECT_EQ(data->startingIndexOf(*data), 0);
    EXPECT_EQ(data->startingIndexOf(*bytes("hello world!")), std::nullopt);
    EXPECT_FALSE(empty->containsIdenticalData(*bytes("")));
    EXPECT_TRUE(data->containsIdenticalData(*bytes("hello world")));
    EXPECT_FALSE(data->containsIdenticalData(*bytes("hello")));
    // The other buffer is laid over this one at 4 and compared from its index 2, so its "world"
    // meets the one at 4 + 2 = 6.
    EXPECT_TRUE(data->sequenceMatches(*bytes("xxworld"), 4, 2));
}

TEST(BytesIOS, CloneIsIndependentAndSelfAppendDoubles)
{
    auto data = bytes("ab");
    auto copy = data->clone();
    copy->append(std::uint8_t('c'));
    EXPECT_EQ(data->count(), 2);
    // Source and target are the same buffer here, so append has to cope with its source moving as
    // it grows.
    data->append(*data);
    EXPECT_EQ(data->toString(), "abab");
    BytesPtr shared = data;
    shared->append(std::uint8_t('!'));
    EXPECT_EQ(data->toString(), "abab!");
}

TEST(BytesIOS, GzipIsReadableByZlibAndRoundTrips)
{
    std::string text;
    // Makes 48890 bytes, which still fits the fixed output of zlibInflate().
    for (int i = 0; i < 5000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    auto zipped = bytes(text)->gzip();
    ASSERT_TRUE(zipped);
    // 1F 8B are the two bytes every gzip stream starts with.
    EXPECT_EQ((*zipped)->at(0), 0x1F);
    EXPECT_EQ((*zipped)->at(1), 0x8B);
    EXPECT_EQ(zlibInflate((*zipped)->byteArray()), text);
    auto back = (*zipped)->gunzip();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->toString(), text);
}

TEST(BytesIOS, GunzipAcceptsZlibHeader)
{
    BytesIOS deflated(zlibDeflate("zlib wrapped"));
    auto back = deflated.gunzip();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->toString(), "zlib wrapped");
}

TEST(BytesIOS, EmptyBufferCompressesToEmpty)
{
    BytesIOS empty(std::int64_t{0});
    EXPECT_EQ((*empty.gzip())->count(), 0);
    // Empty input is a success with an empty result, not the absent value that damaged input
    // gives.
    EXPECT_EQ((*empty.gunzip())->count(), 0);
    EXPECT_EQ(empty.toBase64(), "");
    EXPECT_EQ(empty.toBase64WithoutLinebreaks(), "");
}

TEST(BytesIOS, GunzipOfGarbageLogsAndGivesAbsent)
{
    VelmorTest::HalvikLogCapture capture;
    auto zipped = *bytes("some text to compress")->gzip();
    // The end index is inclusive, so this keeps count - 4 bytes. What is lost is the length field
    // that closes a gzip stream; the compressed data itself is whole.
    auto truncated = zipped->subBytes(0, zipped->count() - 5);
    EXPECT_EQ(truncated->gunzip(), std::nullopt);
    EXPECT_EQ(bytes("not compressed at all")->gunzip(), std::nullopt);
    const auto lines = capture.matching("Unexpected error gunzipping: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, ErrorLevel::error);
    EXPECT_EQ(truncated->count(), zipped->count() - 4) << "the buffer itself is unchanged";
}
