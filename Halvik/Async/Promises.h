#pragma once
// Promises: combinators over several promises. all() waits for every input
// on one new serial "Promises all queue" per call, so the first rejection
// handled wins and later outcomes are ignored; values come out in input
// order, not completion order. An empty input gives an empty list at once.
// Any thread.

#include "Halvik/Async/Promise.h"

#include <any>
#include <vector>

namespace Halvik {

class Promises {
public:
    Promises() = delete;

    static PromisePtr<std::vector<std::any>> allOfAnyPromise(const std::vector<AnyPromisePtr>& promises);

    template <class T>
    static PromisePtr<std::vector<T>> all(const std::vector<PromisePtr<T>>& promises)
    {
        std::vector<AnyPromisePtr> erased(promises.begin(), promises.end());
        return allOfAnyPromise(erased)->thenReturn([](const std::vector<std::any>& values) {
            std::vector<T> result;
            result.reserve(values.size());
            for (const auto& value : values) {
                result.push_back(std::any_cast<const T&>(value));
            }
            return result;
        });
    }
};

class PromisesJustForAndroid {
public:
    PromisesJustForAndroid() = delete;

    static PromisePtr<std::vector<std::any>> allOfAnyPromise(const std::vector<AnyPromisePtr>& promises)
    {
        return Promises::allOfAnyPromise(promises);
    }
};

} // namespace Halvik
