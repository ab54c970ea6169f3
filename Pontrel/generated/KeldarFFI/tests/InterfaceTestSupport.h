#pragma once
// What the C interface's tests share: the generated prototypes (in the
// KeldarFFI namespace, so their handle names stay apart from the core's),
// boxes made and read on this side, and owned C results.

#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"

#include "Ostrum/Task/CallbackHelper.h"

#include <boost/shared_ptr.hpp>

#include <cstdlib>
#include <memory>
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

} // namespace KeldarFFITest
