// The key storage against a real gnome-keyring on a private session bus
// (skipped when the programs are not installed), and without any session
// bus at all.

#include "Halvik/iOS/PlatformIOS/KeyStorageIOS.h"
#include "Halvik/iOS/PlatformIOS/SecretServiceKeychain.h"
#include "Halvik/Platform/BundleInfo.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <libsecret/secret.h>


using namespace Halvik;

namespace {

// How many items of the service carry the account, whatever their schema.
int itemCount(const std::string& service, const std::string& account)
{
    // The empty braces zero the unused attribute slots; the first slot with a null name ends the
    // schema's list.
    SecretSchema any{};
    any.name = "any";
    any.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    any.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    any.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the search returns at most one item and duplicates would go
    // unseen. The attribute pairs are variadic and must end with nullptr.
    GList* items = secret_password_search_sync(&any, SECRET_SEARCH_ALL, nullptr, &error, "service", service.c_str(),
                                               "account", account.c_str(), nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    // After an error the list is null, which GLib treats as empty: the test is marked failed and
    // the count is 0.
    const int count = static_cast<int>(g_list_length(items));
    // The caller owns both the list and a reference to each item in it.
    g_list_free_full(items, g_object_unref);
    return count;
}

class KeyStorageKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, so the lines below can count
        // on a working session.
        if (!session.unavailableReason().empty()) {
            GTEST_SKIP() << "No keyring for this test: " << session.unavailableReason();
        }
        VelmorTest::useShippedResources();
        // Read after the shipped resources are selected, so that the tests use the shipped service
        // name.
        const auto name = BundleInfo::main().string("KeyStorageServiceName");
        ASSERT_TRUE(name);
        service = *name;
        Log::debugEnabled = true;
    }
    // The flag is shared by the whole process and would otherwise stay on for later tests.
    void TearDown() override { Log::debugEnabled = false; }

    VelmorTest::PrivateKeyringSession session;
    std::string service;
};

} // namespace

TEST_F(KeyStorageKeyringTest, ANewKeyReplacesTheOldOneUnderItsAccount)
{
    KeyStorageIOS storage(service);
    EXPECT_EQ(storage.serviceName, service);
    EXPECT_EQ(storage.namePrefix, "KS.");
    storage.newAES256("backup");
    const auto first = storage.getAES256("backup");
    storage.newAES256("backup");
    const auto second = storage.getAES256("backup");
    ASSERT_TRUE(first && second);
    // 32 bytes are the 256 bits of the key.
    EXPECT_EQ((*first)->count(), 32);
    EXPECT_EQ((*second)->count(), 32);
    EXPECT_NE((*first)->byteArray(), (*second)->byteArray());
    // The account is the prefix plus the name. One item after two newAES256 calls shows that the
    // second replaced the first and did not add to it.
    EXPECT_EQ(itemCount(service, "KS.backup"), 1);
    EXPECT_EQ(KeyStorageIOS(service).getAES256("backup").value()->byteArray(), (*second)->byteArray())
        << "another storage object reads the same item";

    // An empty name leaves the bare prefix "KS." as the account.
    storage.newAES256("");
    EXPECT_EQ(itemCount(service, "KS."), 1) << "the empty name is a name";
    ASSERT_TRUE(storage.getAES256(""));

    storage.deleteAES256("backup");
    EXPECT_FALSE(storage.getAES256("backup"));
    EXPECT_EQ(itemCount(service, "KS.backup"), 0);
    EXPECT_TRUE(storage.getAES256("")) << "other keys stay";
}

TEST_F(KeyStorageKeyringTest, ANameNeverStoredIsAbsentAndDeletesSilently)
{
    KeyStorageIOS storage(service);
    VelmorTest::HalvikLogCapture log;
    EXPECT_FALSE(storage.getAES256("never"));
    storage.deleteAES256("never");
    EXPECT_FALSE(storage.getAES256("never"));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
}

TEST_F(KeyStorageKeyringTest, AnItemWrittenBySomeoneElseComesBackAsItIs)
{
    SecretServiceKeychain other;
    // This write bypasses KeyStorageIOS, so the prefix is spelled out; getAES256 puts it before
    // "foreign" by itself.
    ASSERT_TRUE(other.storeKey("12345", "KS.foreign", service, nullptr));
    const auto key = KeyStorageIOS(service).getAES256("foreign");
    ASSERT_TRUE(key);
    // Five bytes come back, not 32: the stored text is returned byte for byte, whatever its
    // length.
    EXPECT_EQ((*key)->byteArray(), (ByteArray{'1', '2', '3', '4', '5'}));
}

TEST(KeyStorageIOS, WithoutASessionBusNothingIsStoredAnywhere)
{
    VelmorTest::TempDir folders[4];
    const char* const variables[] = {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
    // Points the usual per-user folders at empty temporary ones, so that a key written to a file
    // there would be noticed at the end.
    for (int i = 0; i < 4; ++i) {
        ::setenv(variables[i], folders[i].str().c_str(), 1);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    VelmorTest::HalvikLogCapture log;
    KeyStorageIOS storage("com.velmordocs.KeyStorage");
    storage.newAES256("backup");
    EXPECT_FALSE(storage.getAES256("backup"));
    EXPECT_FALSE(SecretServiceKeychain::isAvailable());
    // One line covers the whole run: creating a key, reading it and asking for availability do not
    // each repeat it.
    EXPECT_EQ(log.matching("No Secret Service (no session bus)").size(), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(boost::filesystem::is_empty(folders[i].path())) << variables[i] << " holds something";
    }
}
