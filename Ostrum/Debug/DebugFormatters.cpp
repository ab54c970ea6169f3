/*
 * Turns an exception into Boost's verbose diagnostic text for log messages.
 */
#include "Ostrum/Debug/DebugFormatters.h"

#include <boost/exception/diagnostic_information.hpp>

namespace Zyr {

std::string diagnosticText(const std::exception& e)
{
    return boost::diagnostic_information(e, true);
}

} // namespace Zyr
