#pragma once
// X509v3Extension: one certificate extension: its object identifier,
// whether it is critical, its value and, where there is one, a readable
// form of the value.

#include "Halvik/Util/Bytes.h"

#include <optional>
#include <string>

namespace Halvik {

class X509v3Extension {
public:
    X509v3Extension(std::string objectId, bool critical, BytesPtr value,
                    std::optional<std::string> stringRepresentation)
        : objectId(std::move(objectId))
        , critical(critical)
        , value(std::move(value))
        , stringRepresentation(std::move(stringRepresentation))
    {
    }

    std::string objectId;
    bool critical;
    BytesPtr value;
    std::optional<std::string> stringRepresentation;
};

} // namespace Halvik
