#pragma once
// LazyAtomic<T>: a cell whose value is made by a factory on the first read
// and can be dropped (reset) so that the next read makes it again. The
// factory runs under the cell's monitor, so concurrent first reads call it
// once; a factory that yields nothing is called again by the next read.
// The factory itself is a plain member: set it before sharing the cell.
// Value operations may be called from any thread.

#include "Halvik/Async/Monitor.h"

#include <functional>
#include <optional>
#include <utility>

namespace Halvik {

template <class T>
class LazyAtomic : public HasMonitor {
public:
    using Factory = std::function<std::optional<T>()>;

    explicit LazyAtomic(Factory factory) : factory_(std::move(factory)) {}
    virtual ~LazyAtomic() = default;

    const Factory& factory() const { return factory_; }
    void setFactory(Factory factory) { factory_ = std::move(factory); }

    void reset()
    {
        synchronized(*this, [&] { current_.reset(); });
    }

    std::optional<T> value()
    {
        return synchronized(*this, [&] {
            if (!current_) {
                current_ = factory_();
            }
            return current_;
        });
    }

    // The value as it is, without calling the factory for an absent one.
    std::optional<T> valueIfMade()
    {
        return synchronized(*this, [&] { return current_; });
    }

    // Writing nothing has the effect of reset().
    void setValue(std::optional<T> value)
    {
        synchronized(*this, [&] { current_ = std::move(value); });
    }

    // Stores update(current) without calling the factory for an absent
    // value, and returns what was stored.
    template <class F>
    std::optional<T> getAndUpdate(F&& update)
    {
        return synchronized(*this, [&] {
            std::optional<T> current = current_;
            current_ = std::forward<F>(update)(std::move(current));
            return current_;
        });
    }

private:
    Factory factory_;
    std::optional<T> current_;
};

} // namespace Halvik
