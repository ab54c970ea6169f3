#include "Ostrum/Event.h"

#include "Ostrum/Debug/Debug.h"

#include <typeinfo>

std::uint64_t Event::getHashCode() const
{
    const auto objectHash = getObjectHash();
    return objectHash ? *objectHash : HasHashCode::getHashCode();
}

Event::~Event() = default;

boost::optional<std::uint64_t> Event::getObjectHash() const
{
    // Absent, with its storage set: keeps GCC's maybe-uninitialized check quiet.
    return boost::optional<std::uint64_t>(false, 0);
}

std::string Event::getTypeName() const
{
    return Zyr::demangle(typeid(*this).name());
}
