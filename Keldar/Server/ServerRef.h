#pragma once
// Weak back references from the objects a server or data store owns
// (requests, controllers, node sources, data-store components) up to their
// owners, so that ownership stays one-way: application -> server -> data
// store -> components. A reference never keeps its target alive and stops
// handing it out as soon as the target is shut down, before it is destroyed;
// an empty result means "gone or shut down" and callers test it.
//
// HasServerRef and HasDataStoreRef are these templates over the real Server
// and DataStore. The templates need of the server: isShutdown(),
// isDataStoreAvailable() and getDataStore(); of the data store: isShutdown()
// and getServer(). Any thread may call; the answers are snapshots, and a
// strong pointer handed out keeps its object alive, not running.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class Server;
class DataStore;

template <class ServerT, class DataStoreT>
class BasicHasServerRef {
public:
    // No server until one is set (actions get theirs after construction).
    BasicHasServerRef() = default;
    explicit BasicHasServerRef(const boost::shared_ptr<ServerT>& server) : server_(server) {}
    explicit BasicHasServerRef(const boost::weak_ptr<ServerT>& server) : server_(server) {}
    BasicHasServerRef(const BasicHasServerRef& other) = default;
    BasicHasServerRef& operator=(const BasicHasServerRef& other) = default;
    virtual ~BasicHasServerRef() = default;

    // Replaces the referenced server (kept weakly, like the first one).
    void setServerRef(const boost::shared_ptr<ServerT>& server) { server_ = server; }

    // The server while it exists and is not shut down.
    boost::shared_ptr<ServerT> getServer() const
    {
        boost::shared_ptr<ServerT> server = server_.lock();
        if (server && !server->isShutdown()) {
            return server;
        }
        return {};
    }

    // The server's data store while the server is usable, reports a data
    // store available, and that data store is not shut down.
    boost::shared_ptr<DataStoreT> getDataStore() const
    {
        const boost::shared_ptr<ServerT> server = getServer();
        if (!server || !server->isDataStoreAvailable()) {
            return {};
        }
        boost::shared_ptr<DataStoreT> dataStore = server->getDataStore();
        if (dataStore && !dataStore->isShutdown()) {
            return dataStore;
        }
        return {};
    }

private:
    boost::weak_ptr<ServerT> server_;
};

template <class DataStoreT, class ServerT>
class BasicHasDataStoreRef {
public:
    explicit BasicHasDataStoreRef(const boost::shared_ptr<DataStoreT>& dataStore) : dataStore_(dataStore) {}
    BasicHasDataStoreRef(const BasicHasDataStoreRef& other) = default;
    virtual ~BasicHasDataStoreRef() = default;

    // The data store while it exists and is not shut down.
    boost::shared_ptr<DataStoreT> getDataStore() const
    {
        boost::shared_ptr<DataStoreT> dataStore = dataStore_.lock();
        if (dataStore && !dataStore->isShutdown()) {
            return dataStore;
        }
        return {};
    }

    // The data store's server, only while the data store itself is usable
    // and the server is not shut down.
    boost::shared_ptr<ServerT> getServer() const
    {
        const boost::shared_ptr<DataStoreT> dataStore = getDataStore();
        if (!dataStore) {
            return {};
        }
        boost::shared_ptr<ServerT> server = dataStore->getServer();
        if (server && !server->isShutdown()) {
            return server;
        }
        return {};
    }

private:
    boost::weak_ptr<DataStoreT> dataStore_;
};

using HasServerRef = BasicHasServerRef<Server, DataStore>;
using HasDataStoreRef = BasicHasDataStoreRef<DataStore, Server>;
