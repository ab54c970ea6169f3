/*
 * Checks that JWS builds and takes apart packages of three segments joined by dots: header,
 * payload and signature. Expected segments are rebuilt independently, from the JSON service's
 * text, unbroken Base64 and OpenSSL's own HMAC, and then compared with what the signer returned.
 * The parsing tests feed packages back, whole or damaged, and check the objects or the message of
 * the JWSParseError.
 */
#include "Halvik/Security/JWS.h"
#include "Halvik/Security/SimpleHmac256Provider.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/Util/Base64.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

using namespace Halvik;

namespace {

std::vector<std::string> segmentsOf(const std::string& package)
{
    // Starting with one empty segment makes the count one more than the number of dots, so ".."
    // gives three empty segments and "" gives one.
    std::vector<std::string> segments(1);
    for (const char c : package) {
        if (c == '.') {
            segments.emplace_back();
        } else {
            segments.back() += c;
        }
    }
    return segments;
}

std::string base64(const std::string& text)
{
    return BytesIOS(text).toBase64WithoutLinebreaks();
}

// OpenSSL's one-shot HMAC-SHA-256.
ByteArray oneShotHmac(const std::string& key, const std::string& data)
{
    ByteArray out(32);
    std::size_t size = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), out.size(), &size);
    // size holds the number of bytes written. Had the call failed it would remain 0, and the
    // comparison would fail against an empty result.
    out.resize(size);
    return out;
}

class JWSTest : public ::testing::Test {
protected:
    std::shared_ptr<Hmac256Provider> keyed(const std::string& key)
    {
        return std::make_shared<SimpleHmac256Provider>(std::make_shared<EncryptionIOS>())
            ->setKey(std::make_shared<BytesIOS>(key));
    }
    std::string parseFailure(const std::string& package)
    {
        try {
            jws.parseJWSPackage(package);
        } catch (const JWSParseError& error) {
            EXPECT_FALSE(error.Cause());
            return error.Message().value_or("");
        }
        // This text differs from the expected messages and from the empty string of an error
        // without a message, so an unexpected success cannot pass for a failure.
        return "(parsed)";
    }

    // json must be declared before jws, which is constructed from it.
    JsonServicePtr json = std::make_shared<JsonIOS>(std::make_shared<FilesystemIOS>());
    JWS jws{json};
};

} // namespace

TEST_F(JWSTest, TokenSegmentsAreStandardBase64OfTheJsonTextAndTheHmac)
{
    const JsonObject claims{{"sub", "kim"}, {"n", 3}};
    const auto token = jws.makeJWTToken(*keyed("k3y"), claims);
    ASSERT_TRUE(token);
    const auto segments = segmentsOf(*token);
    ASSERT_EQ(segments.size(), 3u);
    // Only the claims were passed in; makeJWTToken supplies this header itself.
    const JsonObject header{{"typ", "JWT"}, {"alg", "HS256"}};
    EXPECT_EQ(segments[0], base64(*json->stringify(header)));
    EXPECT_EQ(segments[1], base64(*json->stringify(claims)));
    // The HMAC covers the encoded text of the first two segments with the dot between them, not
    // the JSON beneath. Encoding the same objects differently would change the signature.
    EXPECT_EQ(segments[2],
              BytesIOS(oneShotHmac("k3y", segments[0] + "." + segments[1])).toBase64WithoutLinebreaks());

    const auto parsed = jws.parseJWSPackage(*token);
    EXPECT_EQ(parsed.header, header);
    EXPECT_EQ(parsed.payload, claims);
    ASSERT_TRUE(parsed.signature);
    EXPECT_EQ(parsed.signature->count(), 32);
}

TEST_F(JWSTest, APackageWithAnyHeaderParsesBackEqual)
{
    // Texts whose Base64 holds "+", "/" and "=".
    const JsonObject header{{"alg", "HS256"}, {"kid", "~~~>>>???"}};
    const JsonObject payload{{"list", JsonArray{1, "two", nullptr}}, {"nested", JsonObject{{"x", 1.5}}}};
    const auto package = jws.makeJWSPackage(*keyed("another key"), header, payload);
    ASSERT_TRUE(package);
    const auto parsed = jws.parseJWSPackage(*package);
    EXPECT_EQ(parsed.header, header);
    EXPECT_EQ(parsed.payload, payload);
    EXPECT_EQ(parsed.signature->count(), 32);
}

TEST_F(JWSTest, AProviderWithoutKeySignsNothing)
{
    auto unkeyed = std::make_shared<SimpleHmac256Provider>(std::make_shared<EncryptionIOS>());
    // The provider's absent answer carries through to an absent token, so callers must test the
    // result before using it.
    EXPECT_FALSE(jws.makeJWTToken(*unkeyed, JsonObject{{"sub", "kim"}}));
}

TEST_F(JWSTest, ParseFailsWithItsThreeMessagesInOrder)
{
    const std::string header = base64(*json->stringify(JsonObject{{"alg", "HS256"}}));
    const std::string payload = base64(*json->stringify(JsonObject{{"sub", "kim"}}));
    struct Case {
        std::string package;
        std::string message;
    };
    // The checks run in the order count, header, payload. ".." has three segments and so gets as
    // far as the empty header, and a good header is needed to reach the payload messages. "[1]" is
    // valid JSON but not an object, which is refused just like undecodable text.
    const Case cases[] = {
        {"", "JWS package did not contain 3 segments"},
        {"abc", "JWS package did not contain 3 segments"},
        {"a.b", "JWS package did not contain 3 segments"},
        {"a.b.c.d", "JWS package did not contain 3 segments"},
        {"..", "Could not parse JWS header"},
        {base64("[1]") + "." + payload + ".", "Could not parse JWS header"},
        {"%%%." + payload + ".", "Could not parse JWS header"},
        {header + "..", "Could not parse JWS payload"},
        {header + "." + base64("[1]") + ".", "Could not parse JWS payload"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseFailure(c.package), c.message) << c.package;
    }
}

TEST_F(JWSTest, ASignatureSegmentThatIsNotBase64GivesNoBytes)
{
    const std::string header = base64(*json->stringify(JsonObject{{"alg", "HS256"}}));
    const std::string payload = base64(*json->stringify(JsonObject{{"sub", "kim"}}));
    // The parser is given no key, so it returns the signature unverified. An undecodable one
    // becomes an empty buffer, and comparing it is left to the caller.
    const auto parsed = jws.parseJWSPackage(header + "." + payload + ".%%%");
    EXPECT_EQ(parsed.signature->count(), 0);
    EXPECT_EQ(parsed.payload, (JsonObject{{"sub", "kim"}}));
}
