#pragma once
// Zyr::ChannelContainer: the process-wide registry of log channels by name.
// A channel is created on its first look-up (at threshold WARN) and never
// removed, so a threshold set once holds for the rest of the run. Two
// threads asking for a new name at once get the same channel. Any thread may
// call every operation.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Zyr {

class Channel;
template <class K, class V>
class ConcurrentHashMap;

class ChannelContainer {
public:
    ChannelContainer();
    ~ChannelContainer();
    ChannelContainer(const ChannelContainer&) = delete;
    ChannelContainer& operator=(const ChannelContainer&) = delete;

    // Never empty.
    static boost::shared_ptr<Channel> GetChannel(const std::string& name);
    // The registry of the process, made on first use and kept to the end.
    static const boost::shared_ptr<ChannelContainer>& instance();

    boost::shared_ptr<Channel> operator[](const std::string& name);

    // Sets the threshold of every channel that exists now (no range check);
    // channels made later still start at WARN.
    void setLogLevelOfAll(int level);

private:
    std::unique_ptr<ConcurrentHashMap<std::string, boost::shared_ptr<Channel>>> channels_;
};

} // namespace Zyr
