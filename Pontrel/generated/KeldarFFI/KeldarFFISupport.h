#pragma once
// What every generated wrapper of the C interface is made of: the null-self
// check, the box conversions, string and sequence copies out, and the guard
// that keeps every exception on this side of the interface.
//
// A box (SomePtr) holds the object converted to its family's box root, so
// any family's delete frees any box and a wrapper reads the root back before
// converting it to its own family by run-time type (safe across multiple
// inheritance). Boxes, strings and sequences returned belong to the caller.
// Any thread may call; nothing here holds state or takes a lock.
//
// Kept light: this header is included by every generated unit, so Lucene++
// and Boost.Spirit stay out of it.

#include "Ostrum/Task/CallbackHelper.h"

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace KeldarFFI {

// Where a wrapper is, for its failure report: the core member's name without
// an overload digit, the generated file, the line and the C prototype.
struct Site {
    const char* member;
    const char* file;
    int line;
    const char* prototype;
    bool throwing;
};

// Inside a handler: records the exception for a throwing member, then logs it
// on "Interop" as "Unexpected Exception calling <member>" at
// "file : line : prototype". Never throws.
void reportFailure(const Site& site) noexcept;
// Clears the calling thread's last-exception record; never throws.
void clearRecord() noexcept;

// Stores the exception being handled as the calling thread's last one; with
// none in flight it stores nothing (the core's store would rethrow nothing
// and end the process, and any caller of the interface can get here).
void storeHandledException();

// Runs a wrapper's body; any exception becomes the result type's default.
template <class R, class Body>
R guard(const Site& site, Body&& body) noexcept
{
    if (site.throwing) {
        clearRecord();
    }
    try {
        return body();
    } catch (...) {
        reportFailure(site);
    }
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

inline bool isEmpty(const SomePtr* box) { return box == nullptr || !box->ptr; }

inline void deleteBox(SomePtr* box) noexcept { delete box; }

// The object of an argument box, read as its root and converted to T; the
// empty handle, or a box holding no object, gives an empty pointer.
template <class Root, class T = Root>
boost::shared_ptr<T> unbox(const SomePtr* box)
{
    if (box == nullptr) {
        return {};
    }
    const boost::shared_ptr<Root> root = boost::static_pointer_cast<Root>(box->ptr);
    if constexpr (std::is_same_v<Root, T>) {
        return root;
    } else {
        return boost::dynamic_pointer_cast<T>(root);
    }
}

// The object of a non-empty self box; a box of another family is refused
// rather than called through a wrong pointer.
template <class Root, class T>
boost::shared_ptr<T> selfAs(const SomePtr* self)
{
    boost::shared_ptr<T> object = unbox<Root, T>(self);
    if (!object) {
        throw std::invalid_argument("the handle holds no " + std::string(typeid(T).name()));
    }
    return object;
}

// A new box on the object converted to the family's root, or null for an
// empty pointer. Constness is cast away: the interface has no const boxes.
template <class Root, class T>
SomePtr* box(const boost::shared_ptr<T>& object)
{
    if (!object) {
        return nullptr;
    }
    const auto mutableObject = boost::const_pointer_cast<std::remove_const_t<T>>(object);
    boost::shared_ptr<Root> root;
    if constexpr (std::is_convertible_v<T*, Root*>) {
        root = mutableObject;
    } else {
        // A mixin (ActionRequiringName) reaches its action's root sideways.
        root = boost::dynamic_pointer_cast<Root>(mutableObject);
        if (!root) {
            throw std::invalid_argument("the object is no " + std::string(typeid(Root).name()));
        }
    }
    return new SomePtr{boost::shared_ptr<void>(root)};
}

// A result the core gives by reference or by value (a `const NodeID&`, a
// `Coordinates`) crosses as a box on a copy of its own, so the caller's box
// never points into an object the core may change or free. An abstract class
// copies itself (NodeID::clone).
template <class Root, class T, class = std::enable_if_t<std::is_class_v<T>>>
SomePtr* box(const T& value)
{
    if constexpr (std::is_abstract_v<T>) {
        return box<Root>(value.clone());
    } else {
        return box<Root>(boost::make_shared<T>(value));
    }
}

// An argument box for a member taking a reference: a box holding no object
// is refused instead of being read through.
template <class T>
T& deref(const boost::shared_ptr<T>& object)
{
    if (!object) {
        throw std::invalid_argument("the argument holds no " + std::string(typeid(T).name()));
    }
    return *object;
}

// A search's 32-bit maximum as the core's count: 0 is no limit, and a
// negative one stops after the first match instead of wrapping round to a
// limit no search reaches.
inline std::size_t searchMaximum(int maximum)
{
    return maximum < 0 ? std::size_t{1} : static_cast<std::size_t>(maximum);
}

// A shared list crosses as a box on the core's list itself.
template <class List>
SomePtr* boxList(const boost::shared_ptr<List>& list)
{
    return box<std::remove_const_t<List>>(list);
}

// A malloc'ed copy the caller frees; std::bad_alloc when there is no memory.
char* strdupOut(const std::string& text);
inline char* strdupOut(const boost::filesystem::path& path) { return strdupOut(path.string()); }
inline char* strdupOut(const boost::optional<std::string>& text) { return text ? strdupOut(*text) : nullptr; }
inline char* strdupOut(const std::optional<std::string>& text) { return text ? strdupOut(*text) : nullptr; }
inline char* strdupOut(const boost::optional<boost::filesystem::path>& path)
{
    return path ? strdupOut(path->string()) : nullptr;
}

// A list of local files crosses as their path strings.
inline std::vector<std::string> pathStrings(const std::vector<boost::filesystem::path>& paths)
{
    std::vector<std::string> strings;
    strings.reserve(paths.size());
    for (const auto& path : paths) {
        strings.push_back(path.string());
    }
    return strings;
}

inline std::vector<boost::filesystem::path> pathsOf(const std::vector<std::string>& strings)
{
    return {strings.begin(), strings.end()};
}

// A copy of a sequence argument; the empty handle reads as an empty sequence.
template <class Sequence>
Sequence copyOf(const Sequence* sequence)
{
    return sequence == nullptr ? Sequence{} : *sequence;
}

// A text argument; an absent one reads as the empty text.
inline std::string textIn(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

// A new heap copy of a member's sequence result, owned by the caller.
template <class Sequence, class Result>
Sequence* sequenceOut(const Result& result)
{
    return new Sequence(result.begin(), result.end());
}

template <class Sequence>
int sizeOf(const Sequence& sequence)
{
    return static_cast<int>(sequence.size());
}

// Negative indexes are out of range too.
template <class Sequence>
const typename Sequence::value_type& elementAt(const Sequence& sequence, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= sequence.size()) {
        throw std::out_of_range("index " + std::to_string(index) + " of " + std::to_string(sequence.size()));
    }
    return sequence[static_cast<std::size_t>(index)];
}

// A core callback of T made from a callback id: the bridge receives a box on
// T's root, as every box is.
template <class Root, class T>
std::function<void(const boost::shared_ptr<T>&)> callbackOf(CallbackId callbackId)
{
    const auto toBridge = CallbackHelper::getStdFunc<Root>(callbackId);
    if constexpr (std::is_same_v<Root, T>) {
        return toBridge;
    } else {
        return [toBridge](const boost::shared_ptr<T>& value) { toBridge(value); };
    }
}

} // namespace KeldarFFI
