/*
 * Both directions delegate: encoding to the buffer itself, decoding to the platform's bytes
 * factory, which creates the result.
 */
#include "Halvik/Util/Hex.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

std::string Hex::encode(const Bytes& bytes)
{
    return bytes.toHex();
}

BytesPtr Hex::decode(const std::string& text)
{
    return Platform::Factory().bytesFactory()->fromHex(text);
}

} // namespace Halvik
