/*
 * Sorts raw values and memory sizes into three classes.
 */
#include "Halvik/Util/MemoryClass.h"

namespace Halvik {

std::optional<MemoryClass> MemoryClass::fromRawValue(int raw)
{
    if (raw < 1 || raw > 3) {
        return std::nullopt;
    }
    return MemoryClass(raw);
}

std::vector<MemoryClass> MemoryClass::allCases()
{
    return {low, medium, high};
}

MemoryClass MemoryClass::fromMemorySizeInBytes(int64_t size)
{
    // Exactly 1073741824 bytes is still low; one byte more is medium, and 2147483649 is the first
    // high size.
    if (size <= 1073741824) {
        return low;
    }
    if (size <= 2147483648) {
        return medium;
    }
    return high;
}

} // namespace Halvik
