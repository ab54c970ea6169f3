#pragma once
// What the C interface's tests share: the generated prototypes (in the
// KeldarFFI namespace, so their handle names stay apart from the core's),
// boxes made and read on this side, and owned C results.

#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"

#include "Ostrum/Task/CallbackHelper.h"

#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <optional>
#include <string>
#include <type_traits>

namespace KeldarFFITest {

// A string result, freed when it goes; nullopt for a null result.
inline std::optional<std::string> taken(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string copy(text);
    std::free(const_cast<char*>(text));
    return copy;
}

// A box as the core makes them: on the object converted to its root.
template <class Root>
SomePtr* boxOf(const boost::shared_ptr<Root>& object)
{
    return new SomePtr{boost::shared_ptr<void>(boost::const_pointer_cast<std::remove_const_t<Root>>(object))};
}

template <class T>
boost::shared_ptr<T> objectIn(const SomePtr* box)
{
    return boost::static_pointer_cast<T>(box->ptr);
}

struct BoxDeleter {
    void operator()(SomePtr* box) const { KeldarFFI::Event_delete(box); }
};
using OwnedBox = std::unique_ptr<SomePtr, BoxDeleter>;

// The bridge's entry as a test registers it (once per process): records
// each call's id, box (owned, as the bridge owns it) and thread.
struct Delivery {
    CallbackId id;
    OwnedBox box;
    std::thread::id thread;
};
inline std::mutex deliveriesMutex;
inline std::vector<Delivery> deliveries;

inline void recordingEntry(CallbackId id, SomePtr* box)
{
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    deliveries.push_back({id, OwnedBox(box), std::this_thread::get_id()});
}

inline std::size_t deliveryCount()
{
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    return deliveries.size();
}

// Callback ids as the bridge hands them out, from 2^62 + 1.
constexpr CallbackId firstId = (CallbackId{1} << 62) + 1;

} // namespace KeldarFFITest
