/*
 * Turns text into bytes through the platform's bytes factory.
 */
#include "Halvik/Util/ToBytes.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

BytesPtr toBytes(const std::string& text)
{
    return Platform::Factory().bytesFactory()->fromUTF8String(text);
}

} // namespace Halvik
