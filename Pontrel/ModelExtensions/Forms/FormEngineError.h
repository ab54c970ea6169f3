#pragma once
// FormEngineError: why a forms engine (or a form library's request) could
// not be served: a message and, when another error caused it, that error.

#include "Halvik/Util/BaseError.h"

#include <string>

namespace Pontrel {

class FormEngineError : public Halvik::BaseError {
public:
    FormEngineError(std::string message, Halvik::ErrorValue cause) : Halvik::BaseError(std::move(message), cause) {}
};

} // namespace Pontrel
