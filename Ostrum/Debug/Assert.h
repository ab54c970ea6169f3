#pragma once
// Failed checks of the core are logged on the channel "ASSERT_FAILED" and the
// program goes on after the check. The Boost assertion macros (enabled in
// every core file) call boost::assertion_failed, which additionally throws
// Zyr::NullPointerException for a null shared-pointer dereference ("px != 0").
// Zyr::Assert / ZYR_ASSERT check any value that converts to bool and print
// the value with the expression ("!Singleton_constructing (0)"); an empty
// shared pointer prints as 0, an empty optional as "--".

#include <boost/assert.hpp>
#include <boost/optional/optional_io.hpp>

#include <sstream>
#include <string>

namespace Zyr {

template <class T>
void Assert(const char* function, const char* file, long line, const char* exprText, const T& value)
{
    if (value) {
        return;
    }
    std::ostringstream text;
    text << exprText << " (" << value << ")";
    ::boost::assertion_failed(text.str().c_str(), function, file, line);
}

} // namespace Zyr

#define ZYR_ASSERT(expr) ::Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, #expr, (expr))
