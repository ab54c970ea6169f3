/*
 * Turns errors into text and reads out their message and cause. A BaseError describes itself
 * through virtual methods, while the free functions accept any exception pointer and rethrow it to
 * learn its type. Debug text follows the chain of causes, as causeDescription and
 * errorDebugDescription lead into each other.
 */
#include "Halvik/Util/BaseError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Halvik {

std::string unqualifiedTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result must go back through std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Drop template arguments' qualification only at the top level: keep the
    // class's own name after its last "::" outside angle brackets.
    int depth = 0;
    // For "Halvik::Box<std::string>" start becomes 8. The "::" inside the brackets is at depth 1
    // and is ignored, leaving "Box<std::string>".
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return name.substr(start);
}

BaseError::BaseError(std::optional<std::string> message, ErrorValue cause)
    : message_(std::move(message)), cause_(std::move(cause))
{
}

std::string BaseError::typeDescription() const
{
    return unqualifiedTypeName(typeid(*this));
}

std::string BaseError::description() const
{
    auto message = Message();
    return message ? *message : typeDescription();
}

std::string BaseError::causeDescription() const
{
    auto cause = Cause();
    return cause ? errorDebugDescription(cause) : std::string("none");
}

std::string BaseError::debugDescription() const
{
    auto message = Message();
    return typeDescription() + "( message=" + (message ? *message : std::string("none"))
        + ", cause=" + causeDescription() + " )";
}

const char* BaseError::what() const noexcept
{
    // Building the text can throw, which would terminate the program in a noexcept function. The
    // returned pointer refers to what_, so it lasts until the next what() call or the error's end.
    try {
        what_ = description();
        return what_.c_str();
    } catch (...) {
        return "BaseError";
    }
}

std::string errorDebugDescription(const ErrorValue& error)
{
    if (!error) {
        return "none";
    }
    try {
        std::rethrow_exception(error);
    } catch (const BaseError& e) {
        return e.debugDescription();
    } catch (const std::exception& e) {
        return unqualifiedTypeName(typeid(e)) + ": " + e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string errorDescription(const ErrorValue& error)
{
    if (!error) {
        return "none";
    }
    try {
        std::rethrow_exception(error);
    } catch (const BaseError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::optional<std::string> errorMessage(const ErrorValue& error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const BaseError& e) {
        // Absent here can also mean a BaseError that has no message.
        return e.Message();
    } catch (...) {
        return std::nullopt;
    }
}

ErrorValue errorCause(const ErrorValue& error)
{
    if (!error) {
        return nullptr;
    }
    try {
        std::rethrow_exception(error);
    } catch (const BaseError& e) {
        return e.Cause();
    } catch (...) {
        return nullptr;
    }
}

} // namespace Halvik
