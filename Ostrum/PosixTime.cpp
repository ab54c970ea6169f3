#include "Ostrum/PosixTime.h"

#include "Ostrum/Time.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/local_time/local_time.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <locale>
#include <sstream>

namespace Time {

const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));

std::string localNowAsISO8601()
{
    return boost::posix_time::to_iso_extended_string(boost::posix_time::microsec_clock::local_time());
}

boost::posix_time::ptime ptimeFromJavaEpoch(std::int64_t ms)
{
    return boost::posix_time::ptime(epoch.date(), boost::posix_time::microseconds(ms * 1000));
}

boost::posix_time::ptime toLocalPtime(const boost::posix_time::ptime& gmt)
{
    const std::int64_t ms = (gmt - epoch).total_milliseconds();
    return epoch + boost::posix_time::microseconds(detail::toLocal(Milliseconds(ms)).count() * 1000);
}

std::string convertPTimeToString(const boost::posix_time::ptime& value, const std::string& format)
{
    // Through the library's default text form and back as a zone-less local
    // date-time, so that zone flags in the format print as for UTC.
    std::ostringstream plain;
    plain.imbue(std::locale::classic());
    plain << value;

    std::istringstream in(plain.str());
    in.imbue(std::locale::classic());
    boost::local_time::local_date_time local(boost::date_time::not_a_date_time);
    in >> local;

    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new boost::local_time::local_time_facet(format.c_str())));
    out << local;
    return out.str();
}

} // namespace Time
