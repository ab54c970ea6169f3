#pragma once
// ConcurrentMultiMap2: a many-to-many index, key to its set of values and
// value back to its set of keys, under one readers-writer lock so that both
// directions always agree. Safe for concurrent use from any thread. A key
// keeps its (possibly empty) entry after its values are removed.

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Zyr {

template <class K, class V>
class ConcurrentMultiMap2 {
public:
    void addIfAbsent(const K& key, const V& value)
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        forward_[key].insert(value);
        reverse_[value].insert(key);
    }

    std::unordered_set<V> getValues(const K& key) const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        auto it = forward_.find(key);
        return it == forward_.end() ? std::unordered_set<V>() : it->second;
    }

    void removeValue(const V& value)
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        auto it = reverse_.find(value);
        if (it == reverse_.end()) {
            return;
        }
        for (const K& key : it->second) {
            auto f = forward_.find(key);
            if (f != forward_.end()) {
                f->second.erase(value);
            }
        }
        reverse_.erase(it);
    }

private:
    std::unordered_map<K, std::unordered_set<V>> forward_;
    std::unordered_map<V, std::unordered_set<K>> reverse_;
    mutable boost::shared_mutex mutex_;
};

} // namespace Zyr
