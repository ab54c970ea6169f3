#pragma once
// PontrelError: a core exception that a throwing operation of the bridge
// reports, read from the calling thread's last-exception record.

#include "Halvik/Util/BaseError.h"

#include <string>

namespace Pontrel {

class PontrelError : public Halvik::BaseError {
public:
    // From the calling thread's record, which stays as it is; with no record
    // the message and the type are empty. The cause is always empty.
    PontrelError();

    // The core's qualified class name of the exception.
    std::string ExceptionType;

    // Exact, case-sensitive comparisons of the whole type name.
    bool isNotFoundException() const;
    bool isUnsupportedPathException() const;

private:
    struct Record {
        std::string message;
        std::string type;
    };
    explicit PontrelError(Record record);
    static Record readRecord();
};

// Throws a PontrelError when the calling thread has a record; leaves the
// record as it is.
void checkLastExceptionAndMaybeThrow();

// The step after a throwing operation's C call: with a record, builds the
// error, clears the record and throws.
void throwIfLastException();

} // namespace Pontrel
