#include "Halvik/iOS/PlatformIOS/BytesFactoryIOS.h"

#include "Halvik/iOS/PlatformIOS/ByteCoding.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

namespace Halvik {

BytesPtr BytesFactoryIOS::fromUTF8String(const std::string& text) const
{
    return std::make_shared<BytesIOS>(text);
}

BytesPtr BytesFactoryIOS::emptyBytes(std::int64_t size) const
{
    return std::make_shared<BytesIOS>(size);
}

BytesPtr BytesFactoryIOS::fromHex(const std::string& text) const
{
    return std::make_shared<BytesIOS>(ByteCoding::hexDecode(text).value_or(ByteArray{}));
}

BytesPtr BytesFactoryIOS::fromBase64(const std::string& text) const
{
    return std::make_shared<BytesIOS>(ByteCoding::base64Decode(text).value_or(ByteArray{}));
}

} // namespace Halvik
