#pragma once
// X509Validity: a certificate's validity period. Nothing fills it yet, so
// the unit and origin of the two numbers are not fixed.

#include <cstdint>

namespace Halvik {

class X509Validity {
public:
    X509Validity(std::int64_t notBefore, std::int64_t notAfter)
        : notBefore(notBefore)
        , notAfter(notAfter)
    {
    }

    std::int64_t notBefore;
    std::int64_t notAfter;
};

} // namespace Halvik
