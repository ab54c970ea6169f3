/*
 * Prints a server as name and address; without an address the second field stays empty.
 */
#include "Keldar/Server/Server.h"

#include <boost/format.hpp>

Server::~Server() = default;

std::ostream& operator<<(std::ostream& out, const Server& server)
{
    const ServerAddressPtr address = server.getAddress();
    return out << boost::format("Server(%1%, %2%)") % server.getName() % (address ? address->toString() : "");
}
