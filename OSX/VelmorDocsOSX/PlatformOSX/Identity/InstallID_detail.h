#pragma once
// InstallID_detail: the platform hooks of the install identity. On Linux the
// device identifier is an HMAC-SHA-256, under a key of this program's own,
// of the machine id (/etc/machine-id, else /var/lib/dbus/machine-id): stable
// for the machine, the same for every user on it, and never the raw id, so
// the id that other programs see cannot be matched with ours. Reads the file
// at each call; any thread.

#include <string>

namespace InstallID_detail {

// 64 lower-case hexadecimal digits; empty when no machine id can be read.
std::string getDeviceIdentifier();
// Nothing to keep elsewhere on Linux.
void storeDeviceIdentifier(const std::string& deviceIdentifier);

// The identifier made from a given machine id (empty gives empty).
std::string deviceIdentifierFromMachineId(const std::string& machineId);

} // namespace InstallID_detail
