#pragma once
// DevicePhysicalInformation: the machine's physical memory as a size class.
// Any thread.

#include "Halvik/Util/MemoryClass.h"

namespace Halvik {

class DevicePhysicalInformation {
public:
    DevicePhysicalInformation() = delete;

    // The physical memory the kernel reports, classified.
    static MemoryClass getMemoryClass();
};

} // namespace Halvik
