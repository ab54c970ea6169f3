#pragma once
// The per-thread record of the last exception, for the C interface: each
// throwing interface operation clears it on entry and stores into it in its
// catch-all handler; the bridge library then reads it on the same thread.
// Every operation works on the calling thread's own record only.
//
// Catch sites usually also report the exception: see Debug.h
// (logLastExceptionInfo, ZYR_LOG_EXCEPTION), included here.

#include "Ostrum/Debug/Debug.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace Zyr {

class ExceptionInfo {
public:
    ExceptionInfo(std::string message, std::string type);
    virtual ~ExceptionInfo();

    std::string getMessage() const { return message_; }
    // The demangled name of the exception's dynamic type.
    std::string getType() const { return type_; }

private:
    std::string message_;
    std::string type_;
};

class LastException {
public:
    LastException() = delete;

    // Call only while an exception is being handled. A std::exception gives
    // its what() and type; anything else "Unknown Error" / "Unknown Exception".
    static void storeLastException();
    static bool hasLastException();
    static boost::shared_ptr<ExceptionInfo> getLastException();
    static void clearLastException();
};

} // namespace Zyr
