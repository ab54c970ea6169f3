/*
 * Writes each block straight to the stream and returns 0, leaving nothing for the sender to
 * resend.
 */
#include "Keldar/Security/StringStreamSink.h"

namespace Zyr::Crypto {

size_t StringStreamSink::Put2(const CryptoPP::byte* inString, size_t length, int, bool)
{
    out_->write(reinterpret_cast<const char*>(inString), static_cast<std::streamsize>(length));
    return 0;
}

} // namespace Zyr::Crypto
