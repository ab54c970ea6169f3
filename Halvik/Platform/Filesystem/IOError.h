#pragma once
// Errors of the file-system service: a message naming the operation and the
// path, and the platform's error as cause where there is one.

#include "Halvik/Util/BaseError.h"

namespace Halvik {

class IOError : public BaseError {
public:
    using BaseError::BaseError;
};

class FileDoesNotExist : public IOError {
public:
    using IOError::IOError;
};

} // namespace Halvik
