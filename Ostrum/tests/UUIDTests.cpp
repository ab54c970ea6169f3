/*
 * Checks reading UUIDs from text, folding them to 64 bits, and making random and name-based ones.
 * Text is reduced to one canonical lower-case form, which the other tests rely on when they
 * compare strings or look at digits by position.
 */
#include "Ostrum/UUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

TEST(UUIDTest, LoadFromStringStoresTheCanonicalForm)
{
    // Whitespace is skipped even inside a group, and whatever follows a closing brace after the
    // last digit is ignored.
    const std::pair<std::string, std::string> cases[] = {
        {"00112233-4455-6677-8899-AABBCCDDEEFF", "00112233-4455-6677-8899-aabbccddeeff"},
        {"  00112233-4455-6677-8899-aabbccddeeff", "00112233-4455-6677-8899-aabbccddeeff"},
        {"00 11 22 33 - 44 55-6677-8899-aabbccddeeff", "00112233-4455-6677-8899-aabbccddeeff"},
        {"00112233-4455-6677-8899-aabbccddeeff}trailing", "00112233-4455-6677-8899-aabbccddeeff"},
    };
    for (const auto& [text, stored] : cases) {
        EXPECT_EQ(UUID::loadFromString(text).toString(), stored) << text;
    }
}

TEST(UUIDTest, LoadFromStringRejectsAnythingElse)
{
    // An opening brace is refused, although a closing one after a complete UUID is accepted. The
    // hyphens are required, and each group needs its exact number of hex digits.
    for (const std::string text : {"{00112233-4455-6677-8899-aabbccddeeff}", "0011223-4455-6677-8899-aabbccddeeff",
                                   "", "00112233-4455-6677-8899-aabbccddeef", "00112233445566778899aabbccddeeff",
                                   "00112233-4455-6677-8899-aabbccddeegg", "0x112233-4455-6677-8899-aabbccddeeff"}) {
        EXPECT_THROW(UUID::loadFromString(text), UUID::InvalidUUIDString) << text;
    }
    // The error is also a UUIDException and a core exception.
    EXPECT_THROW(UUID::loadFromString("x"), UUID::UUIDException);
    EXPECT_THROW(UUID::loadFromString("x"), Zyr::ExceptionBase);
}

TEST(UUIDTest, FoldsToSixtyFourBitsLittleEndian)
{
    const UUID uuid = UUID::loadFromString("00112233-4455-6677-8899-AABBCCDDEEFF");
    // The two halves are combined by XOR: 00 with 88, 11 with 99, 22 with aa and so on each give
    // 88.
    EXPECT_EQ(uuid.to_uint64(), 0x8888888888888888ULL);
    EXPECT_EQ(UUID::loadFromString("01000000-0000-0000-0000-000000000000").to_uint64(), 1u);
    // The first byte of a half is the lowest of the result, so a final byte of 80 sets the top
    // bit.
    EXPECT_EQ(UUID::loadFromString("00000000-0000-0000-0000-000000000080").to_uint64(), 0x8000000000000000ULL);
}

TEST(UUIDTest, RandomUUIDsAreVersionFourAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const UUID uuid = UUID::makeRandom();
        const std::string& text = uuid;
        ASSERT_TRUE(std::regex_match(text, canonical)) << text;
        // With hyphens counted, index 14 holds the version digit and index 19 the variant, whose
        // two top bits are 10 and leave only 8, 9, a or b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(UUIDTest, SessionNamedUUIDsAreStableForOneRun)
{
    const UUID a1 = UUID::makeSessionNamed("LocalStorage");
    const UUID a2 = UUID::makeSessionNamed("LocalStorage");
    const UUID b = UUID::makeSessionNamed("Other");
    EXPECT_EQ(a1.toString(), a2.toString());
    EXPECT_NE(a1.toString(), b.toString());
    EXPECT_TRUE(std::regex_match(a1.toString(), canonical));
    // Version 5 marks a UUID derived from a name, which is why equal names agree.
    EXPECT_EQ(a1.toString()[14], '5');
}

} // namespace
