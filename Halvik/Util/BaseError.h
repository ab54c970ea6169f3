#pragma once
// BaseError: the base of the utility library's errors, with an optional
// message and an optional cause. Errors travel as std::exception_ptr values
// (thrown, stored in rejected promises, attached to log lines).

#include <exception>
#include <optional>
#include <string>

namespace Halvik {

// Any error value: what a task threw, what a promise was rejected with.
using ErrorValue = std::exception_ptr;

class BaseError : public std::exception {
public:
    explicit BaseError(std::optional<std::string> message = std::nullopt,
                       ErrorValue cause = nullptr);
    ~BaseError() override = default;

    virtual ErrorValue Cause() const { return cause_; }
    virtual std::optional<std::string> Message() const { return message_; }

    // The unqualified name of the dynamic class ("BaseError", "PromiseError").
    virtual std::string typeDescription() const;
    // The message when there is one, otherwise the type name.
    virtual std::string description() const;
    // "none" without a cause, otherwise the cause's debug text.
    virtual std::string causeDescription() const;
    // "Type( message=…, cause=… )".
    virtual std::string debugDescription() const;

    const char* what() const noexcept override;

private:
    std::optional<std::string> message_;
    ErrorValue cause_;
    mutable std::string what_;
};

// Unqualified, demangled class name of a type_info.
std::string unqualifiedTypeName(const std::type_info& type);

// The debug text of any error value: a BaseError's debugDescription, a
// standard exception's class name and what(), or a fixed text otherwise.
std::string errorDebugDescription(const ErrorValue& error);
// The printed description of any error value (a BaseError's description,
// a standard exception's what()).
std::string errorDescription(const ErrorValue& error);
// Message and cause of an error value; absent when it is not a BaseError.
std::optional<std::string> errorMessage(const ErrorValue& error);
ErrorValue errorCause(const ErrorValue& error);

} // namespace Halvik
