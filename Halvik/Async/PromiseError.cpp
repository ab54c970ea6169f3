/*
 * Holds the shared fallback error in a function-local static, whose initialisation is thread-safe.
 */
#include "Halvik/Async/PromiseError.h"

namespace Halvik {

const ErrorValue& UndefinedError()
{
    static const ErrorValue error = std::make_exception_ptr(PromiseError());
    return error;
}

} // namespace Halvik
