#pragma once
// A private D-Bus session bus with an unlocked gnome-keyring on it, for
// tests against a real Secret Service, or the bus alone (Absent), for
// tests of a system whose keyring is unavailable. The bus runs from a
// configuration of its own (no service activation, so nothing else starts
// on it), the keyring keeps its files in a scratch folder and unlocks its
// login collection with a password on its standard input. Both are
// children of the test process and are ended by their own process ids when
// the object goes away. While it lives, this process's
// DBUS_SESSION_BUS_ADDRESS names the private bus.
//
// One per test process; construct it before anything talks to the session
// bus.

#include "TestSupport/TestSupport.h"

#include <sys/types.h>

#include <string>

struct _GDBusConnection;

namespace VelmorTest {

class PrivateKeyringSession {
public:
    enum class SecretService { Running, Absent };

    explicit PrivateKeyringSession(SecretService service = SecretService::Running);
    ~PrivateKeyringSession();
    PrivateKeyringSession(const PrivateKeyringSession&) = delete;
    PrivateKeyringSession& operator=(const PrivateKeyringSession&) = delete;

    // Empty when the bus (and the keyring asked for) answers; otherwise why
    // the session is missing
    // (binaries not installed, or a start that failed).
    const std::string& unavailableReason() const { return unavailableReason_; }
    const std::string& busAddress() const { return busAddress_; }

private:
    void start(SecretService service);
    // Names the bus as this process's session bus.
    void publish();

    TempDir folder_;
    std::string unavailableReason_;
    std::string busAddress_;
    pid_t busPid_ = -1;
    pid_t keyringPid_ = -1;
    // This process's shared session-bus connection, held so that it is not
    // made anew, and told not to end the process when the bus goes away.
    _GDBusConnection* sharedBus_ = nullptr;
};

// Whether the two programs are installed.
bool keyringProgramsInstalled();

// A private connection (not the process's shared one) to the bus at the
// address; null when it does not answer. Close and unref it when done.
_GDBusConnection* connectToBus(const std::string& address);

} // namespace VelmorTest
