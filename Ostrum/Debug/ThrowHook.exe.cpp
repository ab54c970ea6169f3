// The process's throw entry: records the thrower's stack for the exception
// report, then hands the exception to the C++ runtime's own entry, found once
// as the next "__cxa_throw" in the dynamic linker's search order. Linked into
// every executable (which exports its symbols), so that throws from shared
// libraries pass through it too. Rethrows do not pass through it.

#include "Ostrum/Debug/Debug.h"

#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

namespace {

using ThrowEntry = void (*)(void*, std::type_info*, void (*)(void*));

ThrowEntry runtimeThrow()
{
    static const ThrowEntry entry = reinterpret_cast<ThrowEntry>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return entry;
}

} // namespace

extern "C" [[noreturn]] void __cxa_throw(void* exception, std::type_info* type, void (*destructor)(void*))
{
    Zyr::captureCurrentBacktrace();
    const ThrowEntry entry = runtimeThrow();
    if (!entry) {
        std::abort();
    }
    entry(exception, type, destructor);
    std::abort();
}
