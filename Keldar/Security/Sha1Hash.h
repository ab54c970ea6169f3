#pragma once
// Sha1Hash: one running SHA-1 computation (Crypto++). Copies share the
// computation. It is finished once by finalHexString and then discarded:
// callers make a new one. Not for use by two threads at once.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace CryptoPP {
class SHA1;
}

class Sha1Hash;
using Sha1HashPtr = boost::shared_ptr<Sha1Hash>;

class Sha1Hash {
public:
    static Sha1HashPtr make();

    Sha1Hash();
    virtual ~Sha1Hash();

    void update(const void* bytes, std::uint64_t length);
    // The 20-byte digest as 40 lower-case hexadecimal digits.
    std::string finalHexString();

private:
    boost::shared_ptr<CryptoPP::SHA1> state_;
};
