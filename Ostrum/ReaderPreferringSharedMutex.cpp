#include "Ostrum/ReaderPreferringSharedMutex.h"

namespace Zyr {

void ReaderPreferringSharedMutex::lock()
{
    std::unique_lock<std::mutex> guard(mutex_);
    released_.wait(guard, [this] { return !writer_ && readers_ == 0; });
    writer_ = true;
}

bool ReaderPreferringSharedMutex::try_lock()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (writer_ || readers_ != 0) {
        return false;
    }
    writer_ = true;
    return true;
}

void ReaderPreferringSharedMutex::unlock()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        writer_ = false;
    }
    released_.notify_all();
}

void ReaderPreferringSharedMutex::lock_shared()
{
    std::unique_lock<std::mutex> guard(mutex_);
    released_.wait(guard, [this] { return !writer_; });
    ++readers_;
}

bool ReaderPreferringSharedMutex::try_lock_shared()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (writer_) {
        return false;
    }
    ++readers_;
    return true;
}

void ReaderPreferringSharedMutex::unlock_shared()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        last = --readers_ == 0;
    }
    if (last) {
        released_.notify_all();
    }
}

} // namespace Zyr
