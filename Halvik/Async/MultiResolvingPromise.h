#pragma once
// MultiResolvingPromise<T>: a promise that may be settled again and again.
// It keeps its handlers, and every settlement posts the matching handlers
// and the always-handlers once more. Promises chained from it are ordinary
// promises: they keep their first outcome and log later ones. Threads as for
// Promise.

#include "Halvik/Async/Promise.h"

namespace Halvik {

template <class T>
class MultiResolvingPromise : public Promise<T> {
public:
    using Promise<T>::Promise;

    static std::shared_ptr<MultiResolvingPromise<T>> make() { return std::make_shared<MultiResolvingPromise<T>>(); }

    bool onlyAllowsSingleResolve() const override { return false; }
};

} // namespace Halvik
