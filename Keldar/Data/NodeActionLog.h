#pragma once
// Logging and the server checks that the client-side node actions share,
// each action on its own channel. ZYR_LOG keeps the channel of its first
// call in a static, so a site shared by several classes would log every
// class on the first one's channel; these look the channel up on each call.
// A failure while logging is reported as ZYR_LOG reports it, never thrown.

#include "Ostrum/Debug/Channel.h"

#include <boost/shared_ptr.hpp>

#include <string>

class ActionBase;
class Server;
class WorkspaceSource;

void logNodeActionMessage(Zyr::Channel::EMessageLevel level, const std::string& channel, const std::string& message);

// The action's server, or empty after the ERROR "Server not available,
// returning." on the channel.
boost::shared_ptr<Server> nodeActionServer(const ActionBase& action, const std::string& channel);

// Whether the server reports its data store available; when not, logs at
// ERROR the prefix followed by the server ("DataStore not available from
// Server " unless given).
bool nodeActionDataStoreAvailable(Server& server, const std::string& channel,
                                  const std::string& prefix = "DataStore not available from Server ");

// The workspace source of the action's server after both checks above, or
// empty after the failing check's ERROR.
boost::shared_ptr<WorkspaceSource>
nodeActionWorkspaceSource(const ActionBase& action, const std::string& channel,
                          const std::string& noDataStorePrefix = "DataStore not available from Server ");
