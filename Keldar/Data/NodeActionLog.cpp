/*
 * Writes node action messages to a channel named by the caller and chains the checks an action
 * makes before using its server. The chain runs from server to data store to workspace source, and
 * the first check that fails logs its own error and ends it.
 */
#include "Keldar/Data/NodeActionLog.h"

#include "Keldar/Data/ActionBase.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/Debug.h"

void logNodeActionMessage(Zyr::Channel::EMessageLevel level, const std::string& channel, const std::string& message)
{
    try {
        const boost::shared_ptr<Zyr::Channel> target = Zyr::ChannelContainer::GetChannel(channel);
        // A message exactly at the threshold is still written.
        if (target->GetThreshold() <= level) {
            target->Message(level, message);
        }
    } catch (...) {
        Zyr::logExceptionWhileLogging(__FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
}

boost::shared_ptr<Server> nodeActionServer(const ActionBase& action, const std::string& channel)
{
    boost::shared_ptr<Server> server = action.getServer();
    if (!server) {
        logNodeActionMessage(Zyr::Channel::ERROR, channel, "Server not available, returning.");
    }
    return server;
}

bool nodeActionDataStoreAvailable(Server& server, const std::string& channel, const std::string& prefix)
{
    if (server.isDataStoreAvailable()) {
        return true;
    }
    std::string message;
    // Formatting happens before logNodeActionMessage and its catch, so it needs its own; a failure
    // here loses the message but the answer stays false.
    try {
        message = prefix + fmt::format("{0}", server);
    } catch (...) {
        Zyr::logExceptionWhileLogging(__FILE__, __LINE__, __PRETTY_FUNCTION__);
        return false;
    }
    logNodeActionMessage(Zyr::Channel::ERROR, channel, message);
    return false;
}

boost::shared_ptr<WorkspaceSource> nodeActionWorkspaceSource(const ActionBase& action, const std::string& channel,
                                                             const std::string& noDataStorePrefix)
{
    const boost::shared_ptr<Server> server = nodeActionServer(action, channel);
    // The order matters: the server is dereferenced only once it is known to exist.
    if (!server || !nodeActionDataStoreAvailable(*server, channel, noDataStorePrefix)) {
        return {};
    }
    return server->getDataStore()->getWorkspaceSource();
}
