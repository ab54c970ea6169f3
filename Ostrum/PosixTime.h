#pragma once
// The date-time library's side of Time: the log system's local time stamps,
// calendar values (ptime), their conversions to and from GMT milliseconds
// and formatted date texts. Free functions without state, callable from any
// thread.

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <string>

namespace Time {

// 1970-01-01 00:00:00, the origin of every count.
extern const boost::posix_time::ptime epoch;

// The local time now in ISO extended form ("2019-03-08T14:05:09.123456");
// the fraction of six digits appears only when it is not zero.
std::string localNowAsISO8601();

boost::posix_time::ptime ptimeFromJavaEpoch(std::int64_t ms);
// GMT value to local wall-clock value, to the millisecond.
boost::posix_time::ptime toLocalPtime(const boost::posix_time::ptime& gmt);
// The value as it is, written with the date-time library's format flags
// (%Y, %m, %d, %b, %H, %M, %S, %f, %r ...). No zone shift is applied.
std::string convertPTimeToString(const boost::posix_time::ptime& value, const std::string& format);

} // namespace Time
