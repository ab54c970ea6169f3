/*
 * Forwards both directions: encoding to the buffer itself, decoding to the platform's bytes
 * factory.
 */
#include "Halvik/Util/Base64.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

std::string Base64::encode(const Bytes& bytes)
{
    return bytes.toBase64();
}

BytesPtr Base64::decode(const std::string& text)
{
    return Platform::Factory().bytesFactory()->fromBase64(text);
}

} // namespace Halvik
