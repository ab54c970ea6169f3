// The stored credentials over the platform's store, end to end: once over
// an in-memory store (always), once over a real gnome-keyring on a private
// session bus (skipped when the programs are not installed), and without
// any session bus at all.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"

#include "Keldar/Security/Credentials.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/ServerModelImpl/tests/FakeSecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/tests/InMemoryKeychain.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

using namespace Zyr::Crypto;
using VelmorTest::TestApplication;

namespace {

const std::string kPassword = "keyring Pa55word";

// The in-memory store; "another run" is a new object over the same store.
struct InMemoryStore {
    std::string unavailableReason() const { return {}; }
    boost::shared_ptr<KeychainAccess> keychain() { return keychain_; }
    std::optional<std::string> readInAnotherRun(const std::string& key)
    {
        return StoredCredentialsIOS(keychain_).loadCredentialsData(key);
    }

    boost::shared_ptr<VelmorTest::InMemoryKeychain> keychain_ = boost::make_shared<VelmorTest::InMemoryKeychain>();
};

// The Secret Service of a private gnome-keyring; "another run" is a new
// process that reads the value.
struct SecretServiceStore {
    std::string unavailableReason() const { return session_.unavailableReason(); }
    boost::shared_ptr<KeychainAccess> keychain() { return boost::make_shared<SecretServiceKeychain>(); }
    std::optional<std::string> readInAnotherRun(const std::string& key)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return std::nullopt;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::string program = VelmorTest::programBeside(VELMOR_KEYRING_READER);
        char* argv[] = {program.data(), const_cast<char*>(key.c_str()), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; spawned == 0 && (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(output[0]);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            ADD_FAILURE() << "the reader did not run";
            return std::nullopt;
        }
        if (WEXITSTATUS(status) == 3) {
            return std::nullopt;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return text;
    }

    VelmorTest::PrivateKeyringSession session_;
};

template <class Store>
class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!store_.unavailableReason().empty()) {
            GTEST_SKIP() << "No keyring for this test: " << store_.unavailableReason();
        }
        TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>());
        policy_->allowCachedCredentials = true;
        policy_->allowOfflineLogin = true;
        policy_->allowAutomaticLogin = true;
        token_.setOnlineSession("keyring-session", Time::currentSteadyTime() + std::chrono::minutes(10));
    }
    void TearDown() override { TestApplication::instance().setKeyList({}); }

    void store(StoredCredentials& credentials, const std::string& password)
    {
        credentials.storeCredentials(config_, "Alice", password, generateKey("password-wrapped"),
                                     generateKey("device-wrapped"), token_, *policy_);
    }

    Store store_;
    boost::shared_ptr<VelmorTest::FakeSecurityPolicy> policy_ = boost::make_shared<VelmorTest::FakeSecurityPolicy>();
    ServerConfigPtr config_ = boost::make_shared<VelmorTest::FakeServerConfig>(
        "ServerConfig-" + std::to_string(::getpid()) + "-keyring", policy_);
    AuthToken token_;
};

using Stores = ::testing::Types<InMemoryStore, SecretServiceStore>;
TYPED_TEST_SUITE(CredentialStoreTest, Stores);

TYPED_TEST(CredentialStoreTest, ARecordIsReadBackInAnotherRunReplacedAndDeleted)
{
    const std::string key = this->config_->getKeychainKey();
    {
        StoredCredentialsIOS credentials(this->store_.keychain());
        this->store(credentials, kPassword);
    }
    const std::optional<std::string> stored = this->store_.readInAnotherRun(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(kPassword), std::string::npos);
    const auto record = StoredCredentialsData::make(*stored);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getUsername(), "Alice");
    EXPECT_TRUE(*record->getPasswordEncryptedKeyFileKey() == generateKey("password-wrapped"));

    {
        StoredCredentialsIOS later(this->store_.keychain());
        EXPECT_TRUE(later.hasOfflineCredentials(this->config_));
        EXPECT_TRUE(later.compare(this->config_, ::Credentials("aLiCe", kPassword)));
        this->store(later, "a new password");
    }
    {
        StoredCredentialsIOS later(this->store_.keychain());
        EXPECT_TRUE(later.compare(this->config_, ::Credentials("alice", "a new password")));
        EXPECT_FALSE(later.compare(this->config_, ::Credentials("alice", kPassword)));
        later.clear(this->config_);
    }
    EXPECT_FALSE(this->store_.readInAnotherRun(key));
    EXPECT_TRUE(TestApplication::instance().processedEvents().empty());
}

TEST(SecretServiceKeychainTest, WithoutASessionBusCredentialsAreKeptInMemoryForTheSessionOnly)
{
    TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>());
    VelmorTest::TempDir emptyRuntimeFolder;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", emptyRuntimeFolder.str().c_str(), 1);
    auto policy = boost::make_shared<VelmorTest::FakeSecurityPolicy>();
    policy->allowCachedCredentials = true;
    policy->allowOfflineLogin = true;
    policy->allowAutomaticLogin = true;
    const ServerConfigPtr config = boost::make_shared<VelmorTest::FakeServerConfig>("ServerConfig-1-nobus", policy);
    AuthToken token;

    VelmorTest::CoreLogCapture log;
    StoredCredentialsIOS credentials(boost::make_shared<SecretServiceKeychain>());
    credentials.storeCredentials(config, "alice", kPassword, generateKey("password-wrapped"), std::nullopt, token,
                                 *policy);
    EXPECT_TRUE(credentials.compare(config, ::Credentials("alice", kPassword)));
    credentials.storeUserNameAndPasswordIfEnabled(config, "alice", "changed", token);
    EXPECT_TRUE(credentials.compare(config, ::Credentials("alice", "changed")));
    EXPECT_FALSE(SecretServiceKeychain::isAvailable());

    // The next run of the program starts with nothing.
    StoredCredentialsIOS nextRun(boost::make_shared<SecretServiceKeychain>());
    EXPECT_FALSE(nextRun.loadCredentialsData(config));
    credentials.clear(config);
    EXPECT_FALSE(credentials.loadCredentialsData(config));

    const auto warnings = log.matching("No Secret Service");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(warnings[0].message,
              "No Secret Service (no session bus): credentials are kept in memory for this session only");
    for (const auto& line : log.lines()) {
        EXPECT_NE(line.level, "ERROR") << line.line;
        EXPECT_EQ(line.line.find(kPassword), std::string::npos) << line.line;
    }
    EXPECT_TRUE(TestApplication::instance().processedEvents().empty());
    // Nothing of the record went to a file.
    const auto folder = DataPaths::getConfigPath();
    if (boost::filesystem::exists(folder)) {
        for (const auto& entry : boost::filesystem::recursive_directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find("ServerConfig-1-nobus"), std::string::npos)
                << entry.path();
        }
    }
    TestApplication::instance().setKeyList({});
}

} // namespace
