#pragma once
// X509Version: a certificate's version number (1, 2 or 3, not the DER
// value 0 to 2).

#include <optional>

namespace Halvik {

enum class X509Version { v1 = 1, v2 = 2, v3 = 3 };

// Absent for any other number.
inline std::optional<X509Version> x509VersionFromRawValue(int raw)
{
    if (raw < 1 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<X509Version>(raw);
}

} // namespace Halvik
