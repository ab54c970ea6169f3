#pragma once
// CallbackHelper: the road from the core into the bridge library. The bridge
// cannot hand the core callables of its own; it hands out callback ids and
// registers once, through the exported C function
// CallbackHelper_setFunctionPointer1, one entry that the core calls with a
// callback id and a boxed value (SomePtr). getStdFunc<T>() turns a callback
// id into an ordinary core callable that boxes its argument and calls that
// entry.
//
// The first non-empty entry registered stays for the life of the process;
// later registrations are refused with a WARN line, so no other code can
// redirect the bridge's callbacks. The entry is read at call time, so a
// callable made before the registration reaches it. Any thread may call; the
// entry runs on the calling thread.
//
// The bridge registers a second entry the same way,
// CallbackHelper_setReleaseFunctionPointer: when the last copy of a callable
// made from an id goes (a server call's functions once the request is done
// with them, a queued task once it has run), the core calls it with the id,
// on the thread that dropped that copy, so the bridge can forget the id and
// what its callable holds. A callable the core keeps (an event subscriber)
// is never released.

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>

// A bridge library's callback id; the bridge hands them out from 2^62 + 1.
using CallbackId = std::int64_t;

// The box in which a value crosses to the bridge: one shared reference to
// the value. The receiver owns the box and deletes it; it reads the value
// back with the type it was boxed as.
struct SomePtr {
    boost::shared_ptr<void> ptr;

    template <class T>
    boost::shared_ptr<T> get() const
    {
        return boost::static_pointer_cast<T>(ptr);
    }
};

extern "C" {
using CallbackHelperFunctionPointer1 = void (*)(CallbackId, SomePtr*);
using CallbackHelperReleasePointer = void (*)(CallbackId);

// Registers the bridge's entry. Only the first non-empty entry is kept; an
// empty one and every later one are ignored with a WARN line on
// "CallbackHelper".
void CallbackHelper_setFunctionPointer1(CallbackHelperFunctionPointer1 entry);
// Registers the bridge's release entry, kept as the call entry is.
void CallbackHelper_setReleaseFunctionPointer(CallbackHelperReleasePointer release);
}

class CallbackHelper {
public:
    CallbackHelper() = delete;

    // Hands the box (owned by the call) to the registered entry, which takes
    // it. Without an entry: one WARN line naming the callback id, and the box
    // is deleted.
    static void callbackIntoInteropLayer(CallbackId callbackId, SomePtr* box);
    // Hands the id to the registered release entry (nothing without one).
    static void releaseCallback(CallbackId callbackId);

    // A callable that boxes a further reference to its argument (an empty
    // pointer too) and calls the entry with the callback id. Its copies share
    // one guard, which calls releaseCallback() when the last copy goes.
    template <class T>
    static std::function<void(const boost::shared_ptr<T>&)> getStdFunc(CallbackId callbackId)
    {
        const boost::shared_ptr<ReleaseGuard> guard(new ReleaseGuard(callbackId));
        return [callbackId, guard](const boost::shared_ptr<T>& value) {
            // The id stays registered until the call returns, even when the
            // last other copy goes meanwhile.
            const boost::shared_ptr<ReleaseGuard> held = guard;
            callbackIntoInteropLayer(callbackId, new SomePtr{value});
        };
    }

    // A callable without arguments that sends a shared empty string.
    static std::function<void()> getStdVoidFunc(CallbackId callbackId);

private:
    class ReleaseGuard {
    public:
        explicit ReleaseGuard(CallbackId callbackId) : callbackId_(callbackId) {}
        ~ReleaseGuard() { releaseCallback(callbackId_); }
        ReleaseGuard(const ReleaseGuard&) = delete;
        ReleaseGuard& operator=(const ReleaseGuard&) = delete;

    private:
        CallbackId callbackId_;
    };
};
