#pragma once
// Event: the base of every notification carried by the event bus. Events are
// made with shared ownership (EventPtr) and handed to every subscriber as a
// further reference. An event may be about one object (getObjectHash); it
// then also reaches the subscribers of that object. Events are immutable
// once raised unless a class says otherwise, so any thread may read them.

#include "Ostrum/HashCode.h"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>

class Event;

using EventPtr = boost::shared_ptr<Event>;
// The id of an event class, or of the events of a class about one object.
using EventId = std::int64_t;
// The id under which a subscriber's callable is stored.
using HandlerId = std::int64_t;
using EventHandler = std::function<void(const EventPtr&)>;

class Event : public HasHashCode {
public:
    // The object hash when there is one, else the event's own address.
    std::uint64_t getHashCode() const override;
    ~Event() override;
    // The hash of the object the event is about; absent here.
    virtual boost::optional<std::uint64_t> getObjectHash() const;

    // The demangled name of the dynamic class ("AppEvents::Logout").
    std::string getTypeName() const;
};
