#pragma once
// ConcurrentHashMap: an unordered map under a readers-writer lock. Look-ups
// and snapshots take the shared lock and run in parallel; put, remove, clear
// and update take the exclusive lock; putIfAbsent checks under the upgrade
// lock and only excludes readers when it must create the value. Snapshots
// return copies, so later changes are not seen in them.
//
// Safe for concurrent use from any thread. The lock is not re-entrant: the
// callables of update and putIfAbsent run under the exclusive lock and must
// not use the same map. Writers are preferred over later readers.

#include <boost/optional.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zyr {

template <class K, class V>
class ConcurrentHashMap {
public:
    ConcurrentHashMap() { map_.max_load_factor(1.0f); }
    virtual ~ConcurrentHashMap() = default;
    ConcurrentHashMap(const ConcurrentHashMap&) = delete;
    ConcurrentHashMap& operator=(const ConcurrentHashMap&) = delete;

    // Throws std::out_of_range for a missing key.
    V get(const K& key) const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        return map_.at(key);
    }

    boost::optional<V> getOptional(const K& key) const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        return getOptionalInternal(key);
    }

    // A default-constructed value (an empty pointer) for a missing key.
    V getPtr(const K& key) const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        auto it = map_.find(key);
        return it == map_.end() ? V() : it->second;
    }

    bool contains(const K& key) const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        return map_.find(key) != map_.end();
    }

    std::size_t size() const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        return map_.size();
    }

    std::unordered_set<K> getKeys() const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        std::unordered_set<K> keys;
        keys.reserve(map_.size());
        for (const auto& entry : map_) {
            keys.insert(entry.first);
        }
        return keys;
    }

    std::vector<V> getValues() const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        std::vector<V> values;
        values.reserve(map_.size());
        for (const auto& entry : map_) {
            values.push_back(entry.second);
        }
        return values;
    }

    std::vector<std::pair<K, V>> getEntries() const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        return std::vector<std::pair<K, V>>(map_.begin(), map_.end());
    }

    // Every key once, in the hash table's own order (nothing is sorted).
    std::vector<K> getOrderedKeys() const
    {
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        std::vector<K> keys;
        keys.reserve(map_.size());
        for (const auto& entry : map_) {
            keys.push_back(entry.first);
        }
        return keys;
    }

    void put(const K& key, const V& value)
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        map_[key] = value;
    }

    void remove(const K& key)
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        map_.erase(key);
    }

    // Removes one entry picked by the number, any number: the first entry
    // from bucket (pick modulo the bucket count) on. Expected constant time,
    // where choosing among a snapshot of the keys takes the whole map's.
    // False when the map is empty.
    bool removeOnePickedBy(std::size_t pick)
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        if (map_.empty()) {
            return false;
        }
        const std::size_t buckets = map_.bucket_count();
        for (std::size_t step = 0; step < buckets; ++step) {
            const std::size_t bucket = (pick + step) % buckets;
            if (map_.bucket_size(bucket) > 0) {
                const K key = map_.begin(bucket)->first;
                map_.erase(key);
                return true;
            }
        }
        return false;
    }

    void clear()
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        map_.clear();
    }

    // Stores and returns fn(current value or absent).
    template <class F>
    V update(const K& key, F&& fn)
    {
        std::unique_lock<boost::shared_mutex> lock(mutex_);
        V result = fn(getOptionalInternal(key));
        map_[key] = result;
        return result;
    }

    // The stored value; the factory runs at most once per missing key, under
    // the exclusive lock, even when several threads ask at once.
    template <class F>
    V putIfAbsent(const K& key, F&& factory)
    {
        boost::upgrade_lock<boost::shared_mutex> lock(mutex_);
        auto it = map_.find(key);
        if (it != map_.end()) {
            return it->second;
        }
        boost::upgrade_to_unique_lock<boost::shared_mutex> exclusive(lock);
        return map_.emplace(key, factory()).first->second;
    }

protected:
    // Only with the lock already held.
    boost::optional<V> getOptionalInternal(const K& key) const
    {
        auto it = map_.find(key);
        if (it == map_.end()) {
            return boost::none;
        }
        return it->second;
    }

private:
    std::unordered_map<K, V> map_;
    mutable boost::shared_mutex mutex_;
};

} // namespace Zyr
