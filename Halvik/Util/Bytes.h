#pragma once
// Bytes: the utility library's shared byte buffer. Holders of one BytesPtr
// share one buffer: a change made through one holder is seen by all, and
// clone() makes an independent copy. No operation takes a lock; holders that
// share a buffer between threads order their changes themselves. No
// operation throws: out-of-range reads give absent, out-of-range writes are
// ignored, and compression failures give absent after a log line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

using ByteArray = std::vector<std::uint8_t>;

class Bytes;
using BytesPtr = std::shared_ptr<Bytes>;

class Bytes {
public:
    virtual ~Bytes() = default;

    // The content decoded as UTF-8; empty when any part of it is invalid.
    virtual std::string toString() const = 0;
    virtual std::int64_t count() const = 0;
    // Two lower-case digits per byte, no separators.
    virtual std::string toHex() const = 0;
    // Base64 (RFC 4648) with CRLF after every 76 characters, none at the end.
    virtual std::string toBase64() const = 0;
    virtual std::string toBase64WithoutLinebreaks() const = 0;
    virtual const ByteArray& byteArray() const = 0;
    // Replaces the whole content.
    virtual void setByteArray(ByteArray bytes) = 0;
    // A copy of the content as the platform's data value.
    virtual ByteArray toNSData() const = 0;
    // One gzip member (default level); an empty buffer stays empty.
    virtual std::optional<BytesPtr> gzip() const = 0;
    // Inflates gzip or zlib data (detected from the header).
    virtual std::optional<BytesPtr> gunzip() const = 0;
    // Appends a copy of the other content (appending a buffer to itself doubles it).
    virtual void append(const Bytes& other) = 0;
    virtual void append(std::uint8_t byte) = 0;
    // Index read: absent when the index is negative or not below count().
    virtual std::optional<std::uint8_t> at(std::int64_t index) const = 0;
    // Index write: ignored for an absent value or an index out of range;
    // never grows the buffer.
    virtual void setAt(std::int64_t index, std::optional<std::uint8_t> value) = 0;
    virtual BytesPtr clone() const = 0;
    // The bytes start..end, both included; empty when end < start or
    // start >= count(). Other bounds are clamped to the content.
    virtual BytesPtr subBytes(std::int64_t start, std::int64_t end) const = 0;

    // Helpers built on count() and at(), for every implementation.
    bool startsWith(const Bytes& other) const;
    bool endsWith(const Bytes& other) const;
    // The first position at which the other's bytes occur; absent for an
    // empty other buffer.
    std::optional<std::int64_t> startingIndexOf(const Bytes& other) const;
    bool contains(const Bytes& other) const;
    // Whether other[k...] equals this[offset + k...].
    bool sequenceMatches(const Bytes& other, std::int64_t offset, std::int64_t firstIndex) const;
    // Same count and contained; two empty buffers are not identical.
    bool containsIdenticalData(const Bytes& other) const;
    // The two Fletcher-16 check bytes as four upper-case hex digits.
    std::string calculateFletcher16Hex() const;
};

} // namespace Halvik
