#pragma once
// The process-wide object behind a sharedInstance(): made on the first call
// and kept until the process ends (never destroyed, so threads still running
// at exit can use it). The first call takes no lock, so it has to happen
// before other threads call; later calls only read the pointer. A call made
// while the object is still being constructed (its constructor reaching its
// own sharedInstance) is reported as the failed check
// "!Singleton_constructing" and goes on.

#include "Ostrum/Debug/Assert.h"

namespace Zyr {

template <class Interface, class Impl>
Interface& singletonInstance()
{
    static Interface* instance = nullptr;
    static bool Singleton_constructing = false;
    if (instance == nullptr) {
        ZYR_ASSERT(!Singleton_constructing);
        Singleton_constructing = true;
        Interface* made = new Impl();
        Singleton_constructing = false;
        if (instance != nullptr) {
            // The call during construction made one too, and whoever asked
            // holds it: it is kept, as every instance is.
            static Interface* volatile madeDuringConstruction = nullptr;
            madeDuringConstruction = instance;
        }
        instance = made;
    }
    return *instance;
}

} // namespace Zyr
