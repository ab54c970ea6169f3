#include "Ostrum/PosixTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace Time {

std::string localNowAsISO8601()
{
    return boost::posix_time::to_iso_extended_string(boost::posix_time::microsec_clock::local_time());
}

} // namespace Time
