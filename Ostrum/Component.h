#pragma once
// Zyr::Component: the base of the core's long-lived objects (the work queue,
// the application, the server, the data store and its components). It
// carries only the shut-down flag: false when made, set by shutdown(),
// cleared by init(). Subclasses that override init or shutdown keep
// isShutdown() telling whether the object has been shut down. The flag may be
// read and written from any thread; a read is a snapshot.

#include <atomic>

namespace Zyr {

class Component {
public:
    virtual void init();
    virtual void shutdown();
    virtual bool isShutdown() const;
    virtual ~Component();

private:
    std::atomic<bool> shutdown_{false};
};

} // namespace Zyr
