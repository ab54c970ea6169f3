#pragma once
// InstallID: the identity of this installation, a device part that stays
// with the device and an install part renewed by a device wipe. Encrypted
// files are tied to the device part, the install-bound keys to both.
//
// Kept in "InstallID2.txt" in the configuration folder (a text archive,
// encrypted with the device-configuration key), read on first use, carried
// over once from the older plain "InstallID.txt", or generated: the device
// part from the platform's device identifier, the install part a random
// UUID. The file is always replaced through a temporary file and a rename,
// and its folder is made private (0700).
//
// A new identity replaces a stored one only when the file was read to its
// end and does not parse: the file is then moved aside under a name of its
// own ("InstallID2.txt.<uuid>.bad", never overwriting an earlier one). When
// the file cannot be read (an I/O error, a key that is not available) it is
// kept as it is and IdentityUnavailable reaches the caller: a new identity
// would change the install-bound keys and leave the stored credentials
// unreadable. Logs name an identity only by its fingerprint.
//
// Threads: any thread may call any operation; one mutex serialises the
// first read, refresh and every read of the parts.

#include "Ostrum/ExceptionBase.h"

#include <mutex>
#include <string>

// The install identity's own file; its name is the one file name that is
// not tied to the device part.
inline constexpr const char* INSTALLID_FILENAME = "InstallID2.txt";

class InstallID {
public:
    // The identity file exists but could not be read; it was left in place.
    class IdentityUnavailable : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    // One instance for the process, made on first use.
    static InstallID& sharedInstance();

    // Empty until first asked; more than one object over the same folder
    // read the same file.
    InstallID() = default;
    virtual ~InstallID() = default;
    InstallID(const InstallID&) = delete;
    InstallID& operator=(const InstallID&) = delete;

    // Each reads, migrates or generates the identity first when a part is
    // still empty; IdentityUnavailable and failures to save a new identity
    // reach the caller, and the next call tries again.
    std::string getDevicePart() const;
    std::string getInstallPart() const;
    // The text form: device part, ":", install part.
    operator std::string() const;

    // A new install part, the same device part; saved at once.
    void refresh();

    // The first 8 hexadecimal digits of the SHA-256 of the text: enough to
    // tell identities apart in a log, useless as key material.
    static std::string fingerprint(const std::string& text);

private:
    // The callers of these hold mutex_.
    void checkReadOrGenerate() const;
    void readOrGenerate() const;
    void migrateIfNecessary() const;
    void save() const;

    mutable std::mutex mutex_;
    mutable std::string devicePart;
    mutable std::string installPart;
};
