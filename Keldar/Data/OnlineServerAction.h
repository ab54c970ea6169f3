#pragma once
// The server action a channel user action runs: made anew for each
// question, on the application's online server of version 4.0.0 or later,
// so it always reflects the session as it is now.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/UserAction.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

// A new ServerAction over the nodes, or empty without such a server.
template <class ServerAction>
boost::shared_ptr<ServerAction> makeOnlineServerAction(NodeList nodes)
{
    const boost::shared_ptr<Server> server = UserAction::getOnlineServer(4, 0, 0);
    if (!server) {
        return boost::shared_ptr<ServerAction>();
    }
    return boost::make_shared<ServerAction>(server, std::move(nodes));
}

// The same for a server action that takes a name, given this new name.
template <class ServerAction>
boost::shared_ptr<ServerAction> makeOnlineServerAction(NodeList nodes, const std::string& newName)
{
    const boost::shared_ptr<ServerAction> action = makeOnlineServerAction<ServerAction>(std::move(nodes));
    if (action) {
        action->setNewName(newName);
    }
    return action;
}
