/*
 * Checks two small reference holders that lead from a server to its data store and from a data
 * store to its server, using minimal component classes as their template arguments. Session links
 * one of each: the server owns the data store, and the data store points back weakly. The table
 * tests make the holders first and then break one link, so a holder passes only if it looks at the
 * state on each call. An object that is gone or shut down must come back as null, and so must
 * whatever is reached through it.
 */
#include "Keldar/Server/ServerRef.h"

#include "Ostrum/Component.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

class RefTestServer;

class RefTestDataStore : public Zyr::Component {
public:
    boost::shared_ptr<RefTestServer> getServer() const { return server.lock(); }
    // Weak because the server holds the data store strongly; two strong pointers would keep each
    // other alive and the server could never go.
    boost::weak_ptr<RefTestServer> server;
};

class RefTestServer : public Zyr::Component {
public:
    bool isDataStoreAvailable() const { return dataStoreAvailable; }
    boost::shared_ptr<RefTestDataStore> getDataStore() const { return dataStore; }
    // Separate from the pointer, so a test can have a store that is set but not available.
    // getDataStore itself does not look at this flag.
    bool dataStoreAvailable = true;
    boost::shared_ptr<RefTestDataStore> dataStore;
};

using ServerRef = BasicHasServerRef<RefTestServer, RefTestDataStore>;
using DataStoreRef = BasicHasDataStoreRef<RefTestDataStore, RefTestServer>;

// Holds a second strong pointer to the data store beside the server's, so resetting the server
// alone leaves the data store alive.
struct Session {
    boost::shared_ptr<RefTestServer> server = boost::make_shared<RefTestServer>();
    boost::shared_ptr<RefTestDataStore> dataStore = boost::make_shared<RefTestDataStore>();
    Session()
    {
        server->dataStore = dataStore;
        dataStore->server = server;
    }
};

} // namespace

TEST(HasServerRef, HandsOutTheDataStoreOnlyWhileEverythingOnTheWayIsUsable)
{
    struct Case {
        std::string name;
        void (*change)(Session&);
        bool serverHandedOut;
        bool dataStoreHandedOut;
    };
    const Case cases[] = {
        {"all usable", [](Session&) {}, true, true},
        {"server gone", [](Session& s) { s.server.reset(); }, false, false},
        {"server shut down", [](Session& s) { s.server->shutdown(); }, false, false},
        {"no data store available", [](Session& s) { s.server->dataStoreAvailable = false; }, true, false},
        {"no data store", [](Session& s) { s.server->dataStore.reset(); }, true, false},
        {"data store shut down", [](Session& s) { s.dataStore->shutdown(); }, true, false},
    };
    for (const auto& c : cases) {
        Session session;
        const ServerRef fromShared(session.server);
        const ServerRef fromWeak(boost::weak_ptr<RefTestServer>(session.server));
        const ServerRef copy(fromShared);
        c.change(session);
        // Read after the change, from the session's own pointer, which the row without a data
        // store leaves set; the flag then decides that null is expected.
        const auto expectedDataStore = c.dataStoreHandedOut ? session.dataStore : nullptr;
        for (const ServerRef* ref : {&fromShared, &fromWeak, &copy}) {
            EXPECT_EQ(static_cast<bool>(ref->getServer()), c.serverHandedOut) << c.name;
            EXPECT_EQ(ref->getDataStore(), expectedDataStore) << c.name;
        }
    }
}

TEST(HasServerRef, NeverKeepsTheServerAlive)
{
    auto server = boost::make_shared<RefTestServer>();
    const boost::weak_ptr<RefTestServer> watch = server;
    const ServerRef ref(server);
    server.reset();
    // The test held the only other strong pointer, so the server is destroyed only if the holder
    // adds no ownership.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ref.getServer());
}

TEST(HasDataStoreRef, HandsOutTheServerOnlyThroughAUsableDataStore)
{
    struct Case {
        std::string name;
        void (*change)(Session&);
        bool dataStoreHandedOut;
        bool serverHandedOut;
    };
    const Case cases[] = {
        {"all usable", [](Session&) {}, true, true},
        {"data store gone",
         [](Session& s) {
             // Both strong pointers have to go; with the server's left in place the data store
             // would still be alive.
             s.dataStore.reset();
             s.server->dataStore.reset();
         },
         false, false},
        {"data store shut down, server alive", [](Session& s) { s.dataStore->shutdown(); }, false, false},
        {"server gone", [](Session& s) { s.server.reset(); }, true, false},
        {"server shut down", [](Session& s) { s.server->shutdown(); }, true, false},
    };
    // The server is reached only by way of the data store: once that is shut down, a live server
    // is refused too. The reverse does not hold, and a data store whose server is gone or shut
    // down is still handed out.
    for (const auto& c : cases) {
        Session session;
        const DataStoreRef ref(session.dataStore);
        const DataStoreRef copy(ref);
        c.change(session);
        for (const DataStoreRef* r : {&ref, &copy}) {
            EXPECT_EQ(static_cast<bool>(r->getDataStore()), c.dataStoreHandedOut) << c.name;
            EXPECT_EQ(static_cast<bool>(r->getServer()), c.serverHandedOut) << c.name;
        }
    }
}

TEST(HasServerRef, StartsEmptyAndTakesAReplacementServer)
{
    Session first;
    Session second;
    ServerRef ref;
    EXPECT_FALSE(ref.getServer());
    EXPECT_FALSE(ref.getDataStore());
    ref.setServerRef(first.server);
    EXPECT_EQ(ref.getDataStore(), first.dataStore);
    // The two sessions have different objects, so the checks below fail if any part of the first
    // server is still remembered.
    ref.setServerRef(second.server);
    EXPECT_EQ(ref.getServer(), second.server);
    EXPECT_EQ(ref.getDataStore(), second.dataStore);
}
