// JWS::parseJWSPackage, the reader of signed packages that arrive from
// outside: only its own parse error may escape, and what it takes apart
// signs and parses back to the same objects.
#include "Halvik/Security/JWS.h"
#include "Halvik/Security/SimpleHmac256Provider.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <cstdlib>

namespace {

// The local static is built on the first call and shared by later inputs, so an input must leave
// nothing behind in it.
Halvik::JWS& jws()
{
    static Halvik::JWS value(std::make_shared<Halvik::JsonIOS>(std::make_shared<Halvik::FilesystemIOS>()));
    return value;
}

Halvik::Hmac256Provider& provider()
{
    // setKey hands back the keyed provider. The static pointer owns it, which keeps the reference
    // returned below valid.
    static const std::shared_ptr<Halvik::Hmac256Provider> keyed
        = std::make_shared<Halvik::SimpleHmac256Provider>(std::make_shared<Halvik::EncryptionIOS>())
              ->setKey(std::make_shared<Halvik::BytesIOS>(std::string("fuzz key")));
    return *keyed;
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    using Halvik::JsonArray;
    using Halvik::JsonObject;
    const JsonObject claims{{"sub", "kim"}, {"n", 3}};
    const JsonObject nested{{"list", JsonArray{1, "two", nullptr, 2.5}}, {"inner", JsonObject{{"x", true}}}};
    // The dereferences rely on the provider being keyed, since an unkeyed one yields no package.
    // "a.b.c" adds a seed with three segments that was never signed.
    return {*jws().makeJWTToken(provider(), claims),
            *jws().makeJWSPackage(provider(), JsonObject{{"alg", "HS256"}, {"kid", "~~~>>>???"}}, nested),
            *jws().makeJWSPackage(provider(), JsonObject{}, JsonObject{}), "a.b.c"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto parsed = jws().parseJWSPackage(VelmorFuzz::text(data, size));
        const auto again = jws().makeJWSPackage(provider(), parsed.header, parsed.payload);
        if (again) {
            const auto reparsed = jws().parseJWSPackage(*again);
            // The input's own signature may be anything, so it is not compared. The package signed
            // here must carry 32 bytes, the size of an HMAC-SHA-256.
            if (reparsed.header != parsed.header || reparsed.payload != parsed.payload
                || reparsed.signature->count() != 32) {
                // A mismatch throws nothing, so abort() is what makes the fuzzer record the input.
                // An exception of another type passes the catch and ends the run too.
                std::abort();
            }
        }
    } catch (const Halvik::JWSParseError&) {
    }
    return 0;
}
