#pragma once
// SynchronizedDictionary<Key, Value>: a hash dictionary under its own
// readers-writer lock. Reads (get, count, isEmpty, values, the first step of
// getWithDefault) run in parallel; writes exclude everything. The lock is
// not re-entrant: callables given to getAndUpdate() and getWithDefault() run
// under the write lock and must not use the same dictionary. A read followed
// by a set() is two holds, not one; getAndUpdate() changes atomically.
// Any thread may call.

#include "Halvik/Async/LockFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Halvik {

template <class Key, class Value, class Hash = std::hash<Key>>
class SynchronizedDictionary {
public:
    SynchronizedDictionary() : lock_(LockFactory::makeReadWriteLock()) {}
    explicit SynchronizedDictionary(std::size_t minimumCapacity) : SynchronizedDictionary()
    {
        entries_.reserve(minimumCapacity);
    }
    SynchronizedDictionary(const SynchronizedDictionary&) = delete;
    SynchronizedDictionary& operator=(const SynchronizedDictionary&) = delete;

    // The value under the key, or nothing.
    std::optional<Value> operator[](const Key& key) const
    {
        return lock_->withReadLock([&]() -> std::optional<Value> { return lookup(key); });
    }

    // A value inserts or replaces; nothing removes the key.
    void set(const Key& key, std::optional<Value> value)
    {
        lock_->withWriteLock([&] { store(key, std::move(value)); });
    }

    std::int64_t count() const
    {
        return lock_->withReadLock([&] { return static_cast<std::int64_t>(entries_.size()); });
    }

    bool isEmpty() const
    {
        return lock_->withReadLock([&] { return entries_.empty(); });
    }

    std::optional<Value> removeValue(const Key& key)
    {
        return lock_->withWriteLock([&]() -> std::optional<Value> {
            auto found = entries_.find(key);
            if (found == entries_.end()) {
                return std::nullopt;
            }
            std::optional<Value> removed = std::move(found->second);
            entries_.erase(found);
            return removed;
        });
    }

    void removeAll(bool keepingCapacity = false)
    {
        lock_->withWriteLock([&] {
            if (keepingCapacity) {
                entries_.clear();
            } else {
                std::unordered_map<Key, Value, Hash>().swap(entries_);
            }
        });
    }

    // Stores update(current) under the key (nothing removes it) and returns it.
    template <class F>
    std::optional<Value> getAndUpdate(const Key& key, F&& update)
    {
        return lock_->withWriteLock([&]() -> std::optional<Value> {
            std::optional<Value> result = std::forward<F>(update)(lookup(key));
            store(key, result);
            return result;
        });
    }

    // The value under the key; when there is none, makeDefault(key) is
    // stored and returned. The maker runs under the write lock, at most once
    // per missing key even when several threads ask at once.
    template <class F>
    Value getWithDefault(const Key& key, F&& makeDefault)
    {
        if (auto present = (*this)[key]) {
            return *present;
        }
        return *getAndUpdate(key, [&](std::optional<Value> current) -> std::optional<Value> {
            if (current) {
                return current;
            }
            return std::forward<F>(makeDefault)(key);
        });
    }

    // A copy of every value, in no particular order.
    std::vector<Value> values() const
    {
        return lock_->withReadLock([&] {
            std::vector<Value> out;
            out.reserve(entries_.size());
            for (const auto& entry : entries_) {
                out.push_back(entry.second);
            }
            return out;
        });
    }

private:
    std::optional<Value> lookup(const Key& key) const
    {
        auto found = entries_.find(key);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    void store(const Key& key, std::optional<Value> value)
    {
        if (value) {
            entries_.insert_or_assign(key, std::move(*value));
        } else {
            entries_.erase(key);
        }
    }

    std::unordered_map<Key, Value, Hash> entries_;
    const std::shared_ptr<ReadWriteLock> lock_;
};

} // namespace Halvik
