// The production factory of server sessions, in a file of its own so that
// a test program may define its own.
#include "Keldar/Server/ServerImpl.h"

ServerPtr Server::newServer(const boost::shared_ptr<ServerConfig>& config)
{
    return ServerImpl::make(config);
}
