#include "Halvik/iOS/PlatformIOS/DevicePhysicalInformation.h"

#include <unistd.h>

namespace Halvik {

MemoryClass DevicePhysicalInformation::getMemoryClass()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    const int64_t bytes = pages > 0 && pageSize > 0 ? int64_t(pages) * int64_t(pageSize) : 0;
    return MemoryClass::fromMemorySizeInBytes(bytes);
}

} // namespace Halvik
