#pragma once
// Array helpers that answer absent instead of failing. Pure templates; any
// thread, as far as the element type's copies are.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Halvik {

class ArrayUtil {
public:
    ArrayUtil() = delete;

    // Absent when the index is negative or not below the count.
    template <class T>
    static std::optional<T> get(const std::vector<T>& array, int64_t index)
    {
        if (index < 0 || uint64_t(index) >= array.size()) {
            return std::nullopt;
        }
        return array[size_t(index)];
    }

    template <class T, class Predicate>
    static std::optional<T> find(const std::vector<T>& array, Predicate&& predicate)
    {
        for (const T& element : array) {
            if (predicate(element)) {
                return element;
            }
        }
        return std::nullopt;
    }

    template <class T, class Predicate>
    static std::optional<int64_t> indexOf(const std::vector<T>& array, Predicate&& predicate)
    {
        for (size_t i = 0; i < array.size(); ++i) {
            if (predicate(array[i])) {
                return int64_t(i);
            }
        }
        return std::nullopt;
    }

    // An array (or a slice of one) as an array of its own.
    template <class T>
    static std::vector<std::remove_const_t<T>> toNativeArray(std::span<T> slice)
    {
        return {slice.begin(), slice.end()};
    }

    // A new array with the same elements, which the caller may change
    // without touching the source.
    template <class T>
    static std::vector<T> copyArray(const std::vector<T>& array)
    {
        return array;
    }
};

} // namespace Halvik
