#pragma once
// BytesFactoryIOS: makes BytesIOS buffers. Stateless; any thread.

#include "Halvik/Util/BytesFactory.h"

namespace Halvik {

class BytesFactoryIOS : public BytesFactory {
public:
    using BytesFactory::emptyBytes;
    BytesPtr fromUTF8String(const std::string& text) const override;
    BytesPtr emptyBytes(std::int64_t size) const override;
    BytesPtr fromHex(const std::string& text) const override;
    BytesPtr fromBase64(const std::string& text) const override;
};

} // namespace Halvik
