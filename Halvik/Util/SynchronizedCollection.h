#pragma once
// SynchronizedCollection<T>: an ordered list of shared objects under its own
// recursive lock; one thread at a time. Elements are compared by identity
// (the very object), never by value. Callables given to forEach(), find()
// and filter() run holding the lock over a snapshot of the elements, so they
// may use the same collection again; keep them short. Snapshots (copyArray,
// filter) are independent of later changes. Absent results are null.
// Any thread may call.

#include "Halvik/Async/LockFactory.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Halvik {

template <class T>
class SynchronizedCollection {
public:
    using Element = std::shared_ptr<T>;

    SynchronizedCollection() : lock_(LockFactory::makeRecursiveLock()) {}
    SynchronizedCollection(const SynchronizedCollection&) = delete;
    SynchronizedCollection& operator=(const SynchronizedCollection&) = delete;

    // The element at the position; null below 0 or at the count and beyond.
    Element operator[](std::int64_t position) const
    {
        return lock_->withLock([&]() -> Element {
            if (position < 0 || position >= static_cast<std::int64_t>(elements_.size())) {
                return nullptr;
            }
            return elements_[static_cast<std::size_t>(position)];
        });
    }

    void append(Element element)
    {
        lock_->withLock([&] { elements_.push_back(std::move(element)); });
    }

    void push(Element element) { append(std::move(element)); }

    // Removes the first occurrence of this very object, if any.
    void remove(const Element& element)
    {
        lock_->withLock([&] {
            if (auto index = indexOf(element)) {
                elements_.erase(elements_.begin() + *index);
            }
        });
    }

    void removeAll()
    {
        lock_->withLock([&] { std::vector<Element>().swap(elements_); });
    }

    std::optional<std::int64_t> indexOf(const Element& element) const
    {
        return lock_->withLock([&]() -> std::optional<std::int64_t> {
            auto found = std::find(elements_.begin(), elements_.end(), element);
            if (found == elements_.end()) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(found - elements_.begin());
        });
    }

    std::int64_t count() const
    {
        return lock_->withLock([&] { return static_cast<std::int64_t>(elements_.size()); });
    }

    bool isEmpty() const { return count() == 0; }

    Element popLast()
    {
        return lock_->withLock([&]() -> Element {
            if (elements_.empty()) {
                return nullptr;
            }
            Element last = std::move(elements_.back());
            elements_.pop_back();
            return last;
        });
    }

    Element popFirst()
    {
        return lock_->withLock([&]() -> Element {
            if (elements_.empty()) {
                return nullptr;
            }
            Element first = std::move(elements_.front());
            elements_.erase(elements_.begin());
            return first;
        });
    }

    template <class F>
    void forEach(F&& body) const
    {
        lock_->withLock([&] {
            for (const auto& element : std::vector<Element>(elements_)) {
                body(element);
            }
        });
    }

    std::vector<Element> copyArray() const
    {
        return lock_->withLock([&] { return elements_; });
    }

    // The first element, in order, for which the predicate holds.
    template <class P>
    Element find(P&& predicate) const
    {
        return lock_->withLock([&]() -> Element {
            for (const auto& element : std::vector<Element>(elements_)) {
                if (predicate(element)) {
                    return element;
                }
            }
            return nullptr;
        });
    }

    Element first() const { return (*this)[0]; }

    template <class P>
    std::vector<Element> filter(P&& predicate) const
    {
        return lock_->withLock([&] {
            std::vector<Element> out;
            for (const auto& element : std::vector<Element>(elements_)) {
                if (predicate(element)) {
                    out.push_back(element);
                }
            }
            return out;
        });
    }

    // When maxLength is below the count, keeps the first maxLength elements
    // (removeFromEnd) or the last maxLength ones, dropping the rest. A
    // negative maxLength counts as 0.
    void truncate(std::int64_t maxLength, bool removeFromEnd)
    {
        lock_->withLock([&] {
            auto keep = static_cast<std::size_t>(std::max<std::int64_t>(maxLength, 0));
            if (keep >= elements_.size()) {
                return;
            }
            if (removeFromEnd) {
                elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(keep), elements_.end());
            } else {
                elements_.erase(elements_.begin(), elements_.end() - static_cast<std::ptrdiff_t>(keep));
            }
        });
    }

    // Drops the newest elements beyond maxLength.
    void truncateEnd(std::int64_t maxLength) { truncate(maxLength, true); }
    // Drops the oldest elements beyond maxLength.
    void truncateStart(std::int64_t maxLength) { truncate(maxLength, false); }

private:
    std::vector<Element> elements_;
    const std::shared_ptr<Lock> lock_;
};

} // namespace Halvik
