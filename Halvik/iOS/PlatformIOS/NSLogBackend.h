#pragma once
// The default backend of Halvik::Log: one system-log entry per line,
// "<sign>LEVEL : category : message[ : error]". Thread-safe.

#include "Halvik/Util/Log.h"

namespace Halvik {

class NSLogBackend : public LogBackend {
public:
    void log(const std::string& message, const std::string& category, ErrorLevel level,
             const ErrorValue& error) override;
    // The entry text, as written to the system log.
    static std::string entryText(const std::string& message, const std::string& category, ErrorLevel level,
                                 const ErrorValue& error);
};

} // namespace Halvik
