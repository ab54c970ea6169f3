#include "Halvik/iOS/PlatformIOS/NSLogBackend.h"

#include "Halvik/Util/SystemLog.h"

namespace Halvik {

std::string NSLogBackend::entryText(const std::string& message, const std::string& category, ErrorLevel level,
                                    const ErrorValue& error)
{
    std::string text;
    if (level == ErrorLevel::warn) {
        text += "\u26A0\uFE0F";
    } else if (level == ErrorLevel::error || level == ErrorLevel::fatal) {
        text += "\u203C\uFE0F";
    }
    text += level.description();
    text += " : ";
    text += category;
    text += " : ";
    text += message;
    if (error) {
        text += " : ";
        text += errorDebugDescription(error);
    }
    return text;
}

void NSLogBackend::log(const std::string& message, const std::string& category, ErrorLevel level,
                       const ErrorValue& error)
{
    SystemLog::write(entryText(message, category, level, error));
}

} // namespace Halvik
