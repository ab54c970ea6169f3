#pragma once
// RDN: one relative distinguished name element, its type as it is shown
// ("CN", "O") and its value.

#include <string>

namespace Halvik {

class RDN {
public:
    RDN(std::string type, std::string value)
        : type(std::move(type))
        , value(std::move(value))
    {
    }

    std::string type;
    std::string value;
};

} // namespace Halvik
