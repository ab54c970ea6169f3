#pragma once
// What the library screens show of a device library, read from the core at
// every call; none fails. Included at the end of the wrapper's generated
// header, so it declares QImage only (no Qt header reaches a wrapper's user).

#include "Pontrel/generated/Wrappers/Forward.h"

#include <cstdint>
#include <memory>
#include <string>

class QImage;

namespace Pontrel {

// The library name; an absent text reads as empty.
std::string name(const DeviceLibrary& library);
// The description, a blank and the size text, trimmed at both ends; the size
// text reads "Pending size calculation" while the size is unknown.
std::string desc(const DeviceLibrary& library);
bool onDevice(const DeviceLibrary& library);
bool forcedDownload(const DeviceLibrary& library);
std::int64_t iden(const DeviceLibrary& library);
// In bytes; 0 while unknown.
std::int64_t size(const DeviceLibrary& library);
// "SharedWith" when shared with the user, else "SharedBy" when the user
// shares it, else "SharedNot", read from <name>.svg in the resource folder;
// empty when that file is missing or unreadable.
std::shared_ptr<QImage> sharedIndicator(const DeviceLibrary& library);

} // namespace Pontrel
