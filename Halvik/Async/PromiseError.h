#pragma once
// PromiseError: the errors that promises raise themselves (a value that
// was missing, a filter whose condition failed).

#include "Halvik/Util/BaseError.h"

namespace Halvik {

class PromiseError : public BaseError {
public:
    PromiseError() = default;
    explicit PromiseError(std::string message) : BaseError(std::move(message)) {}
};

// One process-wide PromiseError without message, made on first use: what a
// failure handler receives when its promise was rejected without an error.
const ErrorValue& UndefinedError();

} // namespace Halvik
