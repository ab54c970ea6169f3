#pragma once
// ApplicationQueuesImpl: the two waiting lists behind ApplicationQueues.
// The conditions are read from the current application state (getApp())
// at each check, never from an event's payload: logged in = the
// application has a data store; server online = it has a server that is
// online; online = both.
//
// ServerStatus::CameOnline (while logged in) and
// ServerStatus::DataStoreAvailable (while the server is online) drain the
// online list, then the logged-in list (only while logged in), each in the
// order its closures came, onto the main worker queue; the closures do not
// run under the lock. Event handling is moved to the UI thread. One
// recursive mutex guards both lists and every check, so a closure run at
// once may call back in on the same thread (and delays every other caller
// until it returns). Unsubscribes from the bus when destroyed.

#include "Keldar/ApplicationQueues.h"
#include "Ostrum/Event.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/enable_shared_from_this.hpp>

#include <deque>
#include <mutex>

namespace ServerStatus {
class CameOnline;
class DataStoreAvailable;
} // namespace ServerStatus

class ApplicationQueuesImpl : public ApplicationQueues,
                              public boost::enable_shared_from_this<ApplicationQueuesImpl>,
                              private HasEventHandlers {
public:
    ApplicationQueuesImpl();
    ~ApplicationQueuesImpl() override;

    void performWhenOnline(const Closure& closure) override;
    void performWhenLoggedIn(const Closure& closure) override;

    void onCameOnline(const boost::shared_ptr<ServerStatus::CameOnline>& event);
    void onDatastoreAvailable(const boost::shared_ptr<ServerStatus::DataStoreAvailable>& event);
    void executeOnlineQueue();
    void executeLoggedInQueue();

    // Subscribes to the two events, holding this object weakly; make()
    // calls it once the object is owned.
    void subscribe();

private:
    static bool isLoggedIn();
    static bool isServerOnline();

    std::deque<Closure> onlineQueue_;
    std::deque<Closure> loggedInQueue_;
    std::recursive_mutex mutex_;
};
