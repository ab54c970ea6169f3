// Starts of the program's login, each a process of its own over one home
// folder as restarts are, on a private session bus: without a Secret
// Service on it the key file is written only together with its key, the
// user hears once a run that the keys last for the run, and a start that
// finds the keys of an earlier run gone offers a reset instead of failing
// every login; with a keyring both are kept and read again.

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using SecretService = VelmorTest::PrivateKeyringSession::SecretService;
using Lines = std::vector<std::string>;

const char* const kKeyringUser = "alice";
const std::string kKeyringPassword = "Copper-Meadow-31";
const std::string kNotKept = "dialog Keyring Unavailable";
const std::string kReset = "dialog Device Data Cannot Be Read";
const std::string kOk = "login ok";
const std::string kDecryptFailed
    = "login failed Failed to decrypt data. This may be due to a problem with the device's keychain. Please try "
      "again. If this error persists please try restarting VelmorDocs, rebooting your device, or reinstalling "
      "VelmorDocs.";

struct Start {
    Lines logins;  // "login ok" / "login failed <message>", in order
    Lines dialogs; // "dialog <caption>", in order
    fs::path keyFile;
    fs::path dataStores;
    bool keyFileLeft = false;
    bool done = false;
};

bool holdsAnything(const fs::path& folder)
{
    boost::system::error_code error;
    return fs::is_directory(folder, error) && fs::directory_iterator(folder, error) != fs::directory_iterator();
}

class KeyringRestarts : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        model.addUser(kKeyringUser, kKeyringPassword);
    }

    void startBus(SecretService service)
    {
        bus.emplace(service);
        if (!bus->unavailableReason().empty())
            GTEST_SKIP() << "No private session bus: " << bus->unavailableReason();
    }

    // One start of the program over the home folder; a reset question is
    // answered yes or no.
    Start start(bool answerYes)
    {
        VelmorTest::ChildProcessOptions options;
        options.environment = {"XDG_DATA_HOME=" + (home / "data").string(),
                               "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(),
                               "XDG_RUNTIME_DIR",
                               "DBUS_SESSION_BUS_ADDRESS=" + bus->busAddress(),
                               "VELMOR_TEST_PASSWORD=" + kKeyringPassword};
        options.errorFile = (home / "errors.txt").string();
        const VelmorTest::ChildProcessRun child = VelmorTest::runChildProcess(
            {VelmorTest::programBeside(VELMOR_KEYRING_UNAVAILABLE_CHILD), "run", server.url(),
             server.anchorFile().string(), kKeyringUser, answerYes ? "yes" : "no"},
            options);
        Start run;
        for (const std::string& line : child.lines) {
            if (line == "keyfile present") {
                run.keyFileLeft = true;
            } else if (line == "done") {
                run.done = child.exitCode == 0;
            } else if (line.rfind("keyfile ", 0) == 0 && line != "keyfile absent") {
                run.keyFile = line.substr(8);
            } else if (line.rfind("datastore ", 0) == 0) {
                run.dataStores = line.substr(10);
            } else if (line.rfind("login ", 0) == 0) {
                run.logins.push_back(line);
            } else if (line.rfind("dialog ", 0) == 0) {
                run.dialogs.push_back(line);
            }
        }
        return run;
    }

    std::string errors() const { return VelmorTest::readFile(home / "errors.txt"); }

    // Two starts, each keeping the key file, the second reading what the
    // first kept; nobody is asked anything.
    void expectKeptAcrossTwoStarts()
    {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const Start next = start(false);
            ASSERT_TRUE(next.done) << errors();
            EXPECT_EQ(next.logins, (Lines{kOk, kOk}));
            EXPECT_EQ(next.dialogs, Lines{});
            EXPECT_TRUE(next.keyFileLeft);
        }
    }

    VelmorTest::TempDir scratch;
    VelmorTest::LoopbackServer server{scratch.path(), {std::chrono::minutes(10)}};
    VelmorTest::DeviceApiModel model{server};
    std::optional<VelmorTest::PrivateKeyringSession> bus;
    const fs::path home = scratch / "home";
};

} // namespace

TEST_F(KeyringRestarts, WithoutASecretServiceNoStartFindsAKeyFileWithoutItsKeyAndEachOffersAResetOfWhatTheLastLeft)
{
    startBus(SecretService::Absent);
    // No device key: nothing but the keyring could keep the key-file key.
    model.setLoginDetail("deviceKey", std::nullopt);
    struct {
        const char* what;
        bool answerYes;
        Lines logins;
        Lines dialogs;
    } const starts[] = {
        // The keys live in memory; the user is told once for both logins.
        {"first start", true, {kOk, kOk}, {kNotKept}},
        // What the first start left cannot be read: the login fails and
        // offers the reset; taken, the same user signs in again over new
        // keys, which again are not kept.
        {"restart, the reset taken", true, {kDecryptFailed, kOk, kOk}, {kReset, kNotKept}},
        // Declined: the login fails as before, and the data stays.
        {"restart, the reset declined", false, {kDecryptFailed}, {kReset}},
        {"restart, the reset taken at last", true, {kDecryptFailed, kOk, kOk}, {kReset, kNotKept}},
    };
    for (const auto& expected : starts) {
        SCOPED_TRACE(expected.what);
        const Start run = start(expected.answerYes);
        ASSERT_TRUE(run.done) << errors();
        EXPECT_EQ(run.logins, expected.logins);
        EXPECT_EQ(run.dialogs, expected.dialogs);
        EXPECT_FALSE(run.keyFileLeft);
        EXPECT_FALSE(fs::exists(run.keyFile));
        EXPECT_TRUE(holdsAnything(run.dataStores));
    }
}

// With a device key the backup file keeps the key-file key across starts:
// the key file is kept with it and read again, and nobody is asked.
TEST_F(KeyringRestarts, WithoutASecretServiceTheDeviceKeyBackupKeepsTheKeyFileAcrossStarts)
{
    startBus(SecretService::Absent);
    expectKeptAcrossTwoStarts();
}

TEST_F(KeyringRestarts, WithAKeyringTheKeyFileAndItsKeyAreKeptAndReadAgain)
{
    startBus(SecretService::Running);
    model.setLoginDetail("deviceKey", std::nullopt);
    expectKeptAcrossTwoStarts();
}
