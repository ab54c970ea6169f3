#pragma once
// Zyr::Crypto::StringStreamSink: the end of a Crypto++ filter chain that
// writes every block put into it to a standard stream at once. It keeps no
// buffer, never asks the sender to wait and ignores its initialisation
// parameters. The stream belongs to the creator and must outlive the sink.

#include <cryptopp/simple.h>

#include <ostream>

namespace Zyr::Crypto {

class StringStreamSink : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    explicit StringStreamSink(std::ostream& out) : out_(&out) {}

    size_t Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;

private:
    std::ostream* out_;
};

} // namespace Zyr::Crypto
