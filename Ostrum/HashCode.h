#pragma once
// Hash codes of the objects events can be about, and the two hash functions
// of the core. HasHashCode's default code is the object's address, so it
// identifies a live object only; classes whose equal values must meet (node
// identities) override it. Zyr::hash combines a seed with a value (the event
// id of a class with the code of an object); Zyr::hash_fnv1a is the 64-bit
// FNV-1a hash of bytes, stable across runs and builds.

#include <cstdint>
#include <string_view>

class HasHashCode {
public:
    virtual std::uint64_t getHashCode() const;
    virtual ~HasHashCode();
};

namespace Zyr {

// seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2)), modulo 2^64.
constexpr std::uint64_t hash(std::uint64_t seed, std::uint64_t value)
{
    return seed ^ (value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

constexpr std::uint64_t hash_fnv1a(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace Zyr
