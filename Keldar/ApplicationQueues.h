#pragma once
// ApplicationQueues: closures held until the client can run them, when
// online (a server online and its data store open) or when logged in (a data
// store open). A closure runs exactly once: at once on the caller's thread
// when the condition holds at the call, otherwise later on the main worker
// queue, after an event that satisfies it. One object serves the process
// (Application::init makes it); any thread may call.

#include <boost/shared_ptr.hpp>

#include <functional>

class ApplicationQueues {
public:
    using Closure = std::function<void()>;

    // A new ApplicationQueuesImpl, subscribed to the server-status events.
    static boost::shared_ptr<ApplicationQueues> make();

    virtual ~ApplicationQueues();

    virtual void performWhenOnline(const Closure& closure) = 0;
    virtual void performWhenLoggedIn(const Closure& closure) = 0;
};

using ApplicationQueuesPtr = boost::shared_ptr<ApplicationQueues>;
