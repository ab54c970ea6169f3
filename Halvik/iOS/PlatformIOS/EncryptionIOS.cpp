#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/DigesterIOS.h"
#include "Halvik/iOS/PlatformIOS/StreamCipherIOS.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace Halvik {
namespace {

StreamCipherPtr makeCipher(Cryptor::Direction direction, const Bytes& key, const Bytes& iv)
{
    auto cryptor = std::make_unique<Cryptor>(direction, EncryptionIOS::prepareKey(key.byteArray()), iv.byteArray());
    return std::make_shared<StreamCipherIOS>(std::move(cryptor), CipherAlgorithm::AES);
}

} // namespace

ByteArray EncryptionIOS::prepareKey(const ByteArray& key)
{
    for (const std::size_t size : {16u, 24u, 32u}) {
        if (key.size() <= size) {
            ByteArray prepared = key;
            prepared.resize(size, 0);
            return prepared;
        }
    }
    throw BaseError("FATAL_ERROR: Invalid key size");
}

DigesterPtr EncryptionIOS::makeSha1Digester()
{
    return DigesterIOS::sha1();
}

DigesterPtr EncryptionIOS::makeSha256Digester()
{
    return DigesterIOS::sha256();
}

DigesterPtr EncryptionIOS::makeHMACSha256Digester(const Bytes& key)
{
    return DigesterIOS::hmacSha256(key.byteArray());
}

StreamCipherPtr EncryptionIOS::makeAESEncryptor(const Bytes& key, const Bytes& iv)
{
    return makeCipher(Cryptor::Direction::Encrypt, key, iv);
}

StreamCipherPtr EncryptionIOS::makeAESDecryptor(const Bytes& key, const Bytes& iv)
{
    return makeCipher(Cryptor::Direction::Decrypt, key, iv);
}

BytesPtr EncryptionIOS::randomBytes(std::int64_t count)
{
    ByteArray bytes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    for (std::size_t offset = 0; offset < bytes.size();) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - offset, INT_MAX));
        if (RAND_bytes(bytes.data() + offset, chunk) != 1) {
            throw BaseError("The random generator failed");
        }
        offset += static_cast<std::size_t>(chunk);
    }
    return std::make_shared<BytesIOS>(std::move(bytes));
}

} // namespace Halvik
