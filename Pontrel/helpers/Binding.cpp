#include "Pontrel/helpers/Binding.h"

#include "Pontrel/generated/Wrappers/Slots.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace Pontrel {

void bindSlots(SymbolLookup lookup)
{
    const SlotEntry* entries = slotEntries();
    for (std::size_t i = 0; i < slotCount(); ++i) {
        void* function = lookup(entries[i].name);
        if (function == nullptr) {
            // Nothing else of the program may run yet (not even its log):
            // a bridge with a hole in its table would fail later, far away.
            std::fprintf(stderr, "libpontrel: the program does not export %s\n", entries[i].name);
            std::fflush(stderr);
            std::abort();
        }
        *entries[i].slot = function;
    }
}

namespace {

void* programSymbol(const char* name)
{
    return dlsym(RTLD_DEFAULT, name);
}

// Runs when the library loads, before the program's statics exist: it only
// looks names up.
__attribute__((constructor)) void bindToTheProgram()
{
    bindSlots(programSymbol);
}

} // namespace

} // namespace Pontrel
