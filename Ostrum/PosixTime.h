#pragma once
// Local wall-clock time stamps of the log system.

#include <string>

namespace Time {

// The local time now in ISO extended form ("2019-03-08T14:05:09.123456");
// the fraction of six digits appears only when it is not zero.
std::string localNowAsISO8601();

} // namespace Time
