#include "Ostrum/HashCode.h"

std::uint64_t HasHashCode::getHashCode() const
{
    return reinterpret_cast<std::uintptr_t>(this);
}

HasHashCode::~HasHashCode() = default;
