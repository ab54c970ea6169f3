#pragma once
// WeakRef<T>: a box that refers to a shared object without keeping it alive.
// value() yields a strong reference for the duration of the use, or null once
// the object is gone. Reading may happen from any thread; replacing the box
// is not synchronised.

#include <memory>

namespace Halvik {

template <class T>
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(const std::shared_ptr<T>& object) : ref_(object) {}
    explicit WeakRef(std::weak_ptr<T> object) : ref_(std::move(object)) {}

    std::shared_ptr<T> value() const { return ref_.lock(); }
    bool isAvailable() const { return !ref_.expired(); }

private:
    std::weak_ptr<T> ref_;
};

} // namespace Halvik
