#pragma once
// A result that is either a text or an error text (either may be empty).

#include <string>

namespace Pontrel {

struct DataOrError {
    DataOrError(std::string data, std::string error) : data(std::move(data)), error(std::move(error)) {}

    static DataOrError fromData(std::string data) { return {std::move(data), {}}; }
    static DataOrError fromError(std::string error) { return {{}, std::move(error)}; }

    std::string data;
    std::string error;
};

} // namespace Pontrel
