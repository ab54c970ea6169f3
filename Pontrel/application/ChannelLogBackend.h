#pragma once
// ChannelLogBackend: the utility library's log backend that writes into the
// core's log channels, so bridge, utility and program lines land in the
// core's files beside the core's own. The category names the channel (the
// caller's source file name, with Halvik::Log), made on first use by the
// core; the core applies the channel's threshold and line format. A message
// without a channel or with a level outside TRACE..FATAL is dropped; an
// error value follows the message as " : " and its debug text. Stateless;
// any thread may call, as the core's channels are safe for concurrent use.

#include "Halvik/Util/Log.h"

namespace Pontrel {

class ChannelLogBackend : public Halvik::LogBackend {
public:
    void log(const std::string& message, const std::string& category, Halvik::ErrorLevel level,
             const Halvik::ErrorValue& error) override;
};

} // namespace Pontrel
