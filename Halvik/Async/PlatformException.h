#pragma once
// PlatformException: what catchPlatformAndCoreExceptions() reports when a
// block ended by an exception that is not one of the library's own errors.
// Linux has no platform exception objects of its own; this one carries the
// name and reason that such an object would, and can itself be thrown.

#include <exception>
#include <string>

namespace Halvik {

class PlatformException : public std::exception {
public:
    PlatformException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    // The printed form is the reason.
    const std::string& description() const { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string name_;
    std::string reason_;
};

} // namespace Halvik
