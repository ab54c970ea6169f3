#pragma once
// Zyr::Channel: a named log channel with a threshold level. A message at or
// above the threshold becomes one line (time, level, kernel thread number,
// channel, message) handed to the process log-file manager, whose own thread
// writes it; a message below it costs one comparison. Channels live in
// Zyr::ChannelContainer until the process ends. Any thread may log; a new
// threshold reaches other threads without any ordering guarantee.
//
// Log statements go through ZYR_LOG (or ZYR_TRACE ... ZYR_FATAL): each site
// keeps its channel in a function-local static, tests the threshold before it
// formats anything, formats with fmt's positional placeholders ("{0}") and
// never lets an exception escape into the code around it. The channel name
// of a site is fixed by its first run, so it must not vary between calls;
// code that picks a channel at run time uses ChannelContainer::GetChannel.
// The format must be a literal (fmt checks it at compile time).

#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/Debug.h"

#include <boost/shared_ptr.hpp>
#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Zyr {

class Channel {
public:
    enum EMessageLevel : std::int32_t { TRACE = 0, DEBUG = 1, WARN = 2, ERROR = 3, FATAL = 4 };

    explicit Channel(std::string name);
    virtual ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The factory of the container: a ConsoleChannel.
    static boost::shared_ptr<Channel> construct(const std::string& name);

    std::string GetName() const;
    EMessageLevel GetThreshold() const { return threshold_.load(std::memory_order_relaxed); }
    void SetThreshold(EMessageLevel level) { threshold_.store(level, std::memory_order_relaxed); }

    // Shows the message when the level is at or above the threshold.
    void Message(EMessageLevel level, const std::string& message) const;

    // The line for one message from the calling thread, or exactly
    // "LEVEL NOT RECOGNIZED" for a level outside TRACE..FATAL.
    std::string formatMessage(const std::string& name, const std::string& message,
                              EMessageLevel level) const;
    // The same for a given thread number.
    static std::string formatMessage(const std::string& name, const std::string& message,
                                     EMessageLevel level, std::uint32_t threadNumber);

protected:
    virtual void ShowMessage(const std::string& message, EMessageLevel level) const = 0;

private:
    std::atomic<EMessageLevel> threshold_;
    const std::string name_;
};

// The printed level names, each five characters wide ("WARN " keeps a blank).
extern const char* const levels[5];

// The kernel's number of the calling thread (gettid).
std::uint32_t currentThreadNumber();

} // namespace Zyr

#define ZYR_LOG(level, channelName, ...)                                                           \
    do {                                                                                           \
        try {                                                                                      \
            static const ::boost::shared_ptr<::Zyr::Channel> __channel                             \
                = ::Zyr::ChannelContainer::GetChannel(channelName);                                \
            const ::Zyr::Channel::EMessageLevel zyrLogLevel_ = (level);                            \
            if (__channel->GetThreshold() <= zyrLogLevel_) {                                       \
                __channel->Message(zyrLogLevel_, ::fmt::format(__VA_ARGS__));                      \
            }                                                                                      \
        } catch (...) {                                                                            \
            ::Zyr::logExceptionWhileLogging(__FILE__, __LINE__, __PRETTY_FUNCTION__);              \
        }                                                                                          \
    } while (false)

#define ZYR_TRACE(channelName, ...) ZYR_LOG(::Zyr::Channel::TRACE, channelName, __VA_ARGS__)
#define ZYR_DEBUG(channelName, ...) ZYR_LOG(::Zyr::Channel::DEBUG, channelName, __VA_ARGS__)
#define ZYR_WARN(channelName, ...) ZYR_LOG(::Zyr::Channel::WARN, channelName, __VA_ARGS__)
#define ZYR_ERROR(channelName, ...) ZYR_LOG(::Zyr::Channel::ERROR, channelName, __VA_ARGS__)
#define ZYR_FATAL(channelName, ...) ZYR_LOG(::Zyr::Channel::FATAL, channelName, __VA_ARGS__)
