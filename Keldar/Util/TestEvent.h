#pragma once
// TestEvent: the event the bridge's tests raise through TestFixtures. It is
// about the object its id names, so it also reaches the subscribers of the
// combined id for that hash.

#include "Ostrum/Event.h"

#include <cstdint>
#include <vector>

class TestEvent : public Event {
public:
    explicit TestEvent(std::int32_t id) : id_(id) {}

    std::int32_t getId() const { return id_; }
    // The id widened with its sign; always present.
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    std::int32_t id_;
};

using TestEventPtr = boost::shared_ptr<TestEvent>;
using TestEventList = std::vector<TestEventPtr>;
