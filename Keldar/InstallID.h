#pragma once
// InstallID: the identity of this installation, a device part that stays
// with the device and an install part renewed by a device wipe. Encrypted
// files are tied to the device part, the install-bound keys to both.
//
// Kept in "InstallID2.txt" in the configuration folder (a text archive,
// encrypted with the device-configuration key), read on first use, carried
// over once from the older plain "InstallID.txt", or generated: the device
// part from the platform's device identifier, the install part a random
// UUID. The file is always replaced through a temporary file and a rename.
// A file that exists but cannot be read is moved aside to
// "InstallID2.txt.bad" and a new identity is saved in its place, so the
// identity, and every key made from it, stays the same from one start to
// the next. Logs name an identity only by its fingerprint.
//
// No lock: the first request, normally during start-up on the thread that
// initialises the application, fills the parts; later callers on any thread
// only read them. refresh runs during a device wipe only.

#include <string>

// The install identity's own file; its name is the one file name that is
// not tied to the device part.
inline constexpr const char* INSTALLID_FILENAME = "InstallID2.txt";

class InstallID {
public:
    // One instance for the process, made on first use.
    static InstallID& sharedInstance();

    // Empty until first asked; more than one object over the same folder
    // read the same file.
    InstallID() = default;
    virtual ~InstallID() = default;
    InstallID(const InstallID&) = delete;
    InstallID& operator=(const InstallID&) = delete;

    // Each reads, migrates or generates the identity first when a part is
    // still empty; failures to save a new identity reach the caller.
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
    void checkReadOrGenerate() const;
    void readOrGenerate() const;
    void migrateIfNecessary() const;
    void save() const;

    mutable std::string devicePart;
    mutable std::string installPart;
};
