#include "Pontrel/application/ChannelLogBackend.h"

#include "Halvik/Util/BaseError.h"

#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/BasePtrWrapper.h"

namespace Pontrel {

void ChannelLogBackend::log(const std::string& message, const std::string& category, Halvik::ErrorLevel level,
                            const Halvik::ErrorValue& error)
{
    // The raw values are the core's own levels (0 TRACE .. 4 FATAL).
    const int raw = level.rawValue();
    if (raw < 0 || raw > 4) {
        return;
    }
    Handle channel = slots().ChannelContainer_GetChannel(category.c_str());
    if (channel == NULLPTR) {
        return;
    }
    // The error is the line's reason ("Failed to process x" says why only
    // through it): it goes into the file as the system-log backend writes it.
    const std::string text = error ? message + " : " + Halvik::errorDebugDescription(error) : message;
    slots().Channel_Message2(channel, raw, text.c_str());
    slots().Channel_delete(channel);
}

} // namespace Pontrel
