#pragma once
// Atomic<T>: a value cell whose every access holds the cell's own monitor
// (recursive), so a callable given to getAndUpdate() or withValue() may use
// the same cell again. Values are copied in and out: meant for small values
// (flags, counters, references). A read followed by a write (value() then
// setValue()) is two locked steps, not one; use getAndUpdate() for an atomic
// change. synchronized(cell, ...) takes the same lock. Any thread may call.

#include "Halvik/Async/Monitor.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Halvik {

template <class T>
class Atomic : public HasMonitor {
public:
    explicit Atomic(T value = T{}) : value_(std::move(value)) {}
    virtual ~Atomic() = default;

    T value() const
    {
        return synchronized(*this, [&] { return value_; });
    }

    void setValue(T value)
    {
        synchronized(*this, [&] { value_ = std::move(value); });
    }

    // Stores update(current) and returns the stored (new) value.
    template <class F>
    T getAndUpdate(F&& update)
    {
        return synchronized(*this, [&] {
            T current = value_;
            value_ = std::forward<F>(update)(std::move(current));
            return value_;
        });
    }

    // Calls body(value) holding the lock and returns its result.
    template <class F>
    std::invoke_result_t<F, T> withValue(F&& body) const
    {
        return synchronized(*this, [&]() -> std::invoke_result_t<F, T> { return std::forward<F>(body)(value()); });
    }

private:
    T value_;
};

class AtomicBool : public Atomic<bool> {
public:
    explicit AtomicBool(bool value = false) : Atomic<bool>(value) {}
};

// A signed 64-bit counter; arithmetic wraps around at the ends of the range.
class AtomicInt : public Atomic<std::int64_t> {
public:
    explicit AtomicInt(std::int64_t value = 0) : Atomic<std::int64_t>(value) {}

    void increment() { incrementAndGet(1); }
    void decrement() { decrementAndGet(1); }

    std::int64_t incrementAndGet(std::int64_t amount)
    {
        return getAndUpdate([amount](std::int64_t v) { return wrappingAdd(v, amount); });
    }

    std::int64_t decrementAndGet(std::int64_t amount)
    {
        return getAndUpdate([amount](std::int64_t v) { return wrappingAdd(v, wrappingNegate(amount)); });
    }

private:
    static std::int64_t wrappingAdd(std::int64_t a, std::int64_t b)
    {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
    }
    static std::int64_t wrappingNegate(std::int64_t a)
    {
        return static_cast<std::int64_t>(std::uint64_t(0) - static_cast<std::uint64_t>(a));
    }
};

// counter + n adds n in place and yields the same counter (not a new one).
inline AtomicInt& operator+(AtomicInt& counter, std::int64_t amount)
{
    counter.incrementAndGet(amount);
    return counter;
}

inline AtomicInt& operator-(AtomicInt& counter, std::int64_t amount)
{
    counter.decrementAndGet(amount);
    return counter;
}

// counter += n yields the new value.
inline std::int64_t operator+=(AtomicInt& counter, std::int64_t amount)
{
    return counter.incrementAndGet(amount);
}

inline std::int64_t operator-=(AtomicInt& counter, std::int64_t amount)
{
    return counter.decrementAndGet(amount);
}

inline bool operator==(const AtomicInt& counter, std::int64_t value)
{
    return counter.value() == value;
}

inline bool operator!=(const AtomicInt& counter, std::int64_t value)
{
    return counter.value() != value;
}

} // namespace Halvik
