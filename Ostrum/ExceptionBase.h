#pragma once
// Zyr::ExceptionBase: the base of the core's exceptions. It carries a message
// (what()) and, through boost::exception, typed error information and the
// throw location, which appear in the exception report. Each failing class
// derives its own exception type and attaches boost::error_info values;
// throw with BOOST_THROW_EXCEPTION to record the location.

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <exception>
#include <string>

namespace Zyr {

class ExceptionBase : public virtual boost::exception, public virtual std::exception {
public:
    ExceptionBase() = default;
    explicit ExceptionBase(std::string message) : message_(std::move(message)) {}
    ~ExceptionBase() noexcept override = default;

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Thrown by the assertion hook when an empty shared pointer is dereferenced.
class NullPointerException : public ExceptionBase {
public:
    NullPointerException() = default;
    explicit NullPointerException(std::string message) : ExceptionBase(std::move(message)) {}
};

} // namespace Zyr
