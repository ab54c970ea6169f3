#pragma once
// Application: the process-wide root of the core. There is exactly one, of
// the platform's subclass, reached through getApp(); it lives until the
// process ends. This is the part of its interface the node model and the
// storage layer reach so far: the current server, its data store and the
// key list. Any thread may ask; the answers are snapshots and the first two
// may be empty (no login yet, or logged out).

#include "Ostrum/ExceptionBase.h"

#include <boost/shared_ptr.hpp>

class DataStore;
class KeyList;
class Server;

class Application {
public:
    class ApplicationException : public virtual Zyr::ExceptionBase {};
    // A component that init makes was asked for before init made it.
    class NotInitialized : public ApplicationException {};

    // The singleton, made on first use; defined by the platform layer (and
    // by the test support of each test program).
    static Application& sharedInstance();

    virtual ~Application();

    // The current server; empty before the first login.
    virtual boost::shared_ptr<Server> getServer() const = 0;
    // The current server's data store, or empty when no server is current
    // or it has none.
    virtual boost::shared_ptr<DataStore> getDataStore() const = 0;
    // The key list; never empty after init, NotInitialized before.
    virtual boost::shared_ptr<KeyList> getKeyList() = 0;

protected:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
};

Application* getApp();
