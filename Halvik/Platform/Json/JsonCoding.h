#pragma once
// How records written through JsonService::encode / decode carry dates and
// binary data: nlohmann's conversions, found by argument-dependent lookup
// for Halvik::Date and BytesPtr fields. Dates are written as
// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC and read with a numeric zone
// ("yyyy-MM-dd'T'HH:mm:ss.SSSZ", such as "+0000"); binary data is Base64
// text on one line (read strictly: nothing outside the alphabet), and a null
// value is an absent buffer. Reading throws
// nlohmann's type or other errors for texts that do not fit. Any thread.

#include "Halvik/Platform/Json/JsonTypes.h"
#include "Halvik/Util/Bytes.h"
#include "Halvik/Util/Date.h"
#include "Halvik/Util/DateFormatter.h"

namespace Halvik {

// The formatters behind the conversions: locale "en_US_POSIX" with the ISO
// 8601 calendar, time zone GMT. Shared; thread-safe.
const DateFormatter& jsonDateEncoder();
const DateFormatter& jsonDateDecoder();

void to_json(JsonValue& json, const Date& date);
void from_json(const JsonValue& json, Date& date);
void to_json(JsonValue& json, const BytesPtr& bytes);
void from_json(const JsonValue& json, BytesPtr& bytes);

} // namespace Halvik
