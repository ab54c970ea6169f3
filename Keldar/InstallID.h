#pragma once
// InstallID: the identity of this installation, a device part that stays
// with the device and an install part renewed by a device wipe. Encrypted
// files are tied to the device part, the install-bound keys to both. The
// implementation defines InstallID::sharedInstance (one instance for the
// process, read or generated on first use); a test executable defines it
// with its own double. Any thread may ask.

#include <string>

// The install identity's own file; its name is the one file name that is
// not tied to the device part.
inline constexpr const char* INSTALLID_FILENAME = "InstallID2.txt";

class InstallID {
public:
    InstallID() = default;
    virtual ~InstallID() = default;
    InstallID(const InstallID&) = delete;
    InstallID& operator=(const InstallID&) = delete;

    static InstallID& sharedInstance();

    virtual std::string getDevicePart() const = 0;
    virtual std::string getInstallPart() const = 0;

    // The text form: device part, ":", install part.
    operator std::string() const { return getDevicePart() + ":" + getInstallPart(); }
};
