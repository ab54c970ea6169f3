#pragma once
// Server: the session with one server, from login to logout, owning that
// server's data store. Abstract; ServerImpl is the session itself. This is
// the part of its interface the node model and the storage layer reach so
// far. Any thread may call it.

#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include <boost/shared_ptr.hpp>

class DataStore;

class Server {
public:
    virtual ~Server();

    // The session's data store; empty when none is open.
    virtual boost::shared_ptr<DataStore> getDataStore() = 0;
    // The policy the server last sent; present for every current server.
    virtual SecurityPolicyConstPtr getSecurityPolicy() const = 0;
};

using ServerPtr = boost::shared_ptr<Server>;
