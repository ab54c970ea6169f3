#pragma once
// The maker a test puts in place of a program's default one (empty: the
// default), replaced and read under a lock, so any thread may call.

#include <mutex>
#include <utility>

namespace VelmorTest {

template <class Maker>
class InstalledMaker {
public:
    void install(Maker maker)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maker_ = std::move(maker);
    }
    Maker get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return maker_;
    }

private:
    mutable std::mutex mutex_;
    Maker maker_;
};

} // namespace VelmorTest
