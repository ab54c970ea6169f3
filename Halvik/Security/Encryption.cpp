/*
 * Builds the one-call digest, HMAC and AES forms on the makers that a platform subclass supplies.
 * Each call makes a new digester or cipher, feeds it the whole input and takes the result, so no
 * state passes from one call to the next. Text overloads turn the text into UTF-8 bytes through
 * the platform factory and continue in the overload for bytes.
 */
#include "Halvik/Security/Encryption.h"
#include "Halvik/Security/Hmac256Provider.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {
namespace {

BytesPtr encryptionUtf8(const std::string& text)
{
    return Platform::Factory().bytesFactory()->fromUTF8String(text);
}

BytesPtr digestOnce(const DigesterPtr& digester, const Bytes& data)
{
    digester->update(data);
    return digester->digest();
}

BytesPtr cipherOnce(const StreamCipherPtr& cipher, const Bytes& data)
{
    // With update() the released blocks would go to the caller and be missing from finish().
    // Encrypting 20 bytes buffers one block of 16, and finish() appends the padded second one: 32
    // bytes in all.
    cipher->updateAndBuffer(data);
    return cipher->finish();
}

} // namespace

void Digester::update(const std::string& text)
{
    update(*encryptionUtf8(text));
}

std::optional<BytesPtr> Hmac256Provider::hmac256(const std::string& text)
{
    return hmac256(*encryptionUtf8(text));
}

BytesPtr Encryption::sha1(const Bytes& data)
{
    return digestOnce(makeSha1Digester(), data);
}

BytesPtr Encryption::sha1(const std::string& text)
{
    return sha1(*encryptionUtf8(text));
}

BytesPtr Encryption::sha256(const Bytes& data)
{
    return digestOnce(makeSha256Digester(), data);
}

BytesPtr Encryption::sha256(const std::string& text)
{
    return sha256(*encryptionUtf8(text));
}

BytesPtr Encryption::hmac256(const Bytes& data, const Bytes& key)
{
    return digestOnce(makeHMACSha256Digester(key), data);
}

BytesPtr Encryption::hmac256(const std::string& text, const Bytes& key)
{
    return hmac256(*encryptionUtf8(text), key);
}

BytesPtr Encryption::aesEnc(const Bytes& data, const Bytes& key, const Bytes& iv)
{
    return cipherOnce(makeAESEncryptor(key, iv), data);
}

BytesPtr Encryption::aesDec(const Bytes& data, const Bytes& key, const Bytes& iv)
{
    return cipherOnce(makeAESDecryptor(key, iv), data);
}

} // namespace Halvik
