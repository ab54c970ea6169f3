#pragma once
// Server: the session with one server, from login to logout, owning that
// server's data store. Abstract; ServerImpl is the session itself. This is
// the part of its interface the node model reaches so far. Any thread may
// call it.

#include <boost/shared_ptr.hpp>

class DataStore;

class Server {
public:
    virtual ~Server();

    // The session's data store; empty when none is open.
    virtual boost::shared_ptr<DataStore> getDataStore() = 0;
};
