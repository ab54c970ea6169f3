#pragma once
// openUrlForLog: a URL as its scheme and first word only
// ("velmordocs://l/…"): the rest may be a share-link token, and log files
// are uploaded. User information is dropped. A file path stays as it is.
// Any thread.

#include <string>

std::string openUrlForLog(const std::string& url);
