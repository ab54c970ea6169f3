#pragma once
// Zyr::ComponentContainer: the registry of a data store's components by
// name, so that the owner can visit them all and shut them all down in one
// call. One component per name; storing under a taken name replaces it.
// put<T>() names a component by its type (the mangled name, "9NodeIndex"),
// so a container typically holds at most one component of each type.
//
// Every operation may be called from any thread (the map is a
// ConcurrentHashMap). shutdownAndClearAll() works on a snapshot and holds no
// lock while components shut down, so a component stored meanwhile may be
// cleared without being shut down.

#include "Ostrum/Component.h"
#include "Ostrum/ConcurrentHashMap.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <typeinfo>
#include <vector>

namespace Zyr {

class ComponentContainer {
public:
    static boost::shared_ptr<ComponentContainer> make();

    ComponentContainer() = default;
    virtual ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    void put(const std::string& name, const boost::shared_ptr<Component>& component);

    // Stores under the mangled name of the static type T; a later component of
    // the same T replaces this one. An empty pointer is stored as empty.
    template <class T>
    void put(const boost::shared_ptr<T>& component)
    {
        put(typeid(T).name(), boost::shared_ptr<Component>(component));
    }

    // A snapshot in the map's own order.
    std::vector<boost::shared_ptr<Component>> getAll() const;

    // Shuts each component of a snapshot down, then empties the container.
    // An empty pointer among them fails the shared-pointer check, which
    // throws Zyr::NullPointerException and leaves the container as it is.
    void shutdownAndClearAll();

private:
    ConcurrentHashMap<std::string, boost::shared_ptr<Component>> components_;
};

} // namespace Zyr
