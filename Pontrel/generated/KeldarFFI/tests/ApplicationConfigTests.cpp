// The application object and the server configuration across the C
// interface: members reach the real objects, property quartets round-trip,
// and a member the core fails in gives its default with one logged line.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/ServerAddress.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::taken;

// Gives a configuration that the caller must delete. The address box is only needed while the
// configuration is made and is freed before returning, so callers have a single box to look after.
ffi::ServerConfigPtr* configFor(const std::string& url)
{
    SomePtr* address = KeldarFFITest::boxOf(ServerAddress::make(url));
    ffi::ServerConfigPtr* config = ffi::ServerConfig_make(address);
    ffi::ServerAddress_delete(address);
    return config;
}

} // namespace

TEST(KeldarFFIApplication, ItsMembersReachTheProcessApplication)
{
    // This is the same process-wide object that the box below leads to. The test changes it
    // directly and reads the change back through the interface.
    auto& app = VelmorTest::TestApplication::instance();
    ffi::ApplicationPtr* box = ffi::Application_getSharedPtr();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(taken(ffi::Application_getName(box)), "VelmorDocs");
    EXPECT_FALSE(ffi::Application_isStarted(box));
    EXPECT_FALSE(ffi::Application_isOnline(box));

    // A missing store comes back as a null handle and not as a box with nothing in it, so callers
    // can test the handle itself.
    EXPECT_EQ(ffi::Application_getDataStore(box), nullptr);
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    app.setDataStore(store);
    ffi::DataStorePtr* storeBox = ffi::Application_getDataStore(box);
    ASSERT_NE(storeBox, nullptr);
    // Comparing the unboxed pointer with the original shows that the very same store crossed, not
    // a copy.
    EXPECT_EQ(KeldarFFITest::objectIn<DataStore>(storeBox), store);
    ffi::DataStore_delete(storeBox);
    // The application outlives this test, so the fake store is taken out again; otherwise later
    // tests would start with a store.
    app.setDataStore(nullptr);

    // The device facts are a process singleton behind a box that owns nothing.
    for (int round = 0; round < 2; ++round) {
        // The second round is the real check: if deleting the box in the first round had destroyed
        // the device information, asking again would fail here.
        ffi::DeviceInfoPtr* device = ffi::Application_getDeviceInfo(box);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(taken(ffi::DeviceInfo_getProtocolVersion(device)), "4.0.0");
        EXPECT_EQ(taken(ffi::DeviceInfo_getProductName(device)), "VelmorDocs");
        EXPECT_TRUE(ffi::DeviceInfo_isDesktop(device));
        ffi::VersionNumberPtr* version = ffi::DeviceInfo_getApplicationVersionNumber(device);
        EXPECT_NE(version, nullptr);
        // The version number has a box of its own, which deleting the device box doesn't free.
        ffi::VersionNumber_delete(version);
        ffi::DeviceInfo_delete(device);
    }

    ffi::ClientConfigPtr* client = ffi::Application_getClientConfig(box);
    ASSERT_NE(client, nullptr);
    // A client configuration can exist without a current server. The getter then gives null, and
    // the application's own check agrees with it.
    EXPECT_EQ(ffi::ClientConfig_getCurrentServerConfig(client), nullptr);
    EXPECT_FALSE(ffi::Application_hasCurrentServerConfig(box));
    ffi::ClientConfig_delete(client);
    ffi::Application_delete(box);
}

TEST(KeldarFFIApplication, AComponentAskedForBeforeItIsMadeGivesNullAndOneLine)
{
    ffi::ApplicationPtr* box = ffi::Application_getSharedPtr();
    // Capturing starts after the box has been fetched, so the line counted below comes from the
    // call that follows.
    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(ffi::Application_getKeyList(box), nullptr);
    // Filtering by the member's name keeps unrelated log output from upsetting the count. Exactly
    // one line also rules out a failure that is logged both inside and at the boundary.
    const auto lines = capture.matching("Unexpected Exception calling getKeyList");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "Interop");
    ffi::Application_delete(box);
}

TEST(KeldarFFIServerConfig, PropertiesRoundTripThroughGetHasRemoveAndSet)
{
    ffi::ServerConfigPtr* config = configFor("https://docs.example.test");
    ASSERT_NE(config, nullptr);
    // make names the configuration after its address.
    EXPECT_EQ(taken(ffi::ServerConfig_getUrl(config)), taken(ffi::ServerConfig_getName(config)));
    EXPECT_TRUE(ffi::ServerConfig_isScheduledSyncEnabled(config));

    // One property's four functions, so that one loop can test several properties. The entries are
    // filled by position: has and remove share a signature, so swapping those two would compile
    // and only fail when the test runs.
    struct Quartet {
        const char* name;
        const char* (*get)(ffi::ServerConfigPtr*);
        bool (*has)(ffi::ServerConfigPtr*);
        bool (*remove)(ffi::ServerConfigPtr*);
        void (*set)(ffi::ServerConfigPtr*, const char*);
    };
    const Quartet quartets[] = {
        {"TenantName", ffi::ServerConfig_getTenantName, ffi::ServerConfig_hasTenantName,
         ffi::ServerConfig_removeTenantName, ffi::ServerConfig_setTenantName},
        {"UserDisplayName", ffi::ServerConfig_getUserDisplayName, ffi::ServerConfig_hasUserDisplayName,
         ffi::ServerConfig_removeUserDisplayName, ffi::ServerConfig_setUserDisplayName},
        {"ForcedPassword", ffi::ServerConfig_getForcedPassword, ffi::ServerConfig_hasForcedPassword,
         ffi::ServerConfig_removeForcedPassword, ffi::ServerConfig_setForcedPassword},
    };
    for (const auto& q : quartets) {
        // Adds the property's name to a failure in the loop, which would otherwise not say which
        // of the three it was.
        SCOPED_TRACE(q.name);
        EXPECT_FALSE(q.has(config));
        // An unset property reads as the empty text and not as null, so has is the way to tell an
        // unset property apart.
        EXPECT_EQ(taken(q.get(config)), "");
        // The umlaut takes two bytes in UTF-8, so text that is cut or re-encoded on its way in or
        // out would not compare equal.
        q.set(config, "Kündigung");
        EXPECT_TRUE(q.has(config));
        EXPECT_EQ(taken(q.get(config)), "Kündigung");
        EXPECT_TRUE(q.remove(config));
        EXPECT_FALSE(q.has(config));
        // The result of remove tells whether there was something to remove: true the first time,
        // false once the property is gone.
        EXPECT_FALSE(q.remove(config));
    }
    // "UserName" and "Username" are two keys.
    ffi::ServerConfig_setUserDisplayName(config, "Ada Lovelace");
    EXPECT_FALSE(ffi::ServerConfig_hasUsername(config));

    ffi::ServerConfig_setDemoConfig(config, true);
    EXPECT_TRUE(ffi::ServerConfig_isDemoConfig(config));
    ffi::ServerConfig_delete(config);
}

TEST(KeldarFFIServerConfig, AddressesCompareAcrossCopiesAndAConfigurationWithoutOne)
{
    ffi::ServerConfigPtr* config = configFor("https://docs.example.test");
    ffi::ServerConfigPtr* copy = ffi::ServerConfig_makeFromOther(config);
    ffi::ServerConfigPtr* other = configFor("https://other.example.test");
    SomePtr* empty = KeldarFFITest::boxOf(boost::make_shared<JsonWrapper>());
    // Built from an empty JSON object, this configuration has no address at all. It is still a
    // valid object, and the comparisons below must cope with it.
    ffi::ServerConfigPtr* addressless = ffi::ServerConfig_make2(empty);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(addressless, nullptr);

    EXPECT_TRUE(ffi::ServerConfig_isSameAddressAs(config, copy));
    EXPECT_FALSE(ffi::ServerConfig_isSameAddressAs(config, other));
    // With an address on one side only, the two count as different, and the comparison neither
    // fails nor treats the missing address as a match.
    EXPECT_FALSE(ffi::ServerConfig_isSameAddressAs(addressless, config));
    ffi::ServerAddressPtr* address = ffi::ServerConfig_getServerAddress(copy);
    ASSERT_NE(address, nullptr);
    // The second overload compares with a bare address. The address comes from the copy, so this
    // also shows that copying kept it.
    EXPECT_TRUE(ffi::ServerConfig_isSameAddressAs2(config, address));
    EXPECT_FALSE(ffi::ServerConfig_isSameAddressAs2(addressless, address));
    // An empty "Url" hashes to the FNV-1a offset basis.
    EXPECT_EQ(ffi::ServerConfig_getUrlHash(addressless), 14695981039346656037ULL);
    // A copy's property change stays its own.
    ffi::ServerConfig_setTenantName(copy, "copy");
    EXPECT_FALSE(ffi::ServerConfig_hasTenantName(config));

    // A policy object is available even though none has been saved; the two calls answer different
    // questions, and a non-null policy doesn't mean there is a stored one.
    ffi::SecurityPolicyPtr* policy = ffi::ServerConfig_getSecurityPolicy(config);
    EXPECT_NE(policy, nullptr);
    EXPECT_FALSE(ffi::ServerConfig_hasSavedSecurityPolicy(config));
    {
        // Without a database id the policy has no path: the core throws.
        VelmorTest::CoreLogCapture capture;
        // The failure is reported as null plus one log line, and no exception crosses the C
        // interface.
        EXPECT_EQ(ffi::ServerConfig_getSecurityPolicyPath(config), nullptr);
        EXPECT_EQ(capture.matching("Unexpected Exception calling getSecurityPolicyPath").size(), 1u);
    }
    for (SomePtr* box : {policy, address, empty, addressless, other, copy, config}) {
        ffi::JsonWrapper_delete(box);
    }
}

TEST(KeldarFFIServerConfig, TheLoginStateIsTheConfigurationsOwn)
{
    // Each change writes the login state's file.
    VelmorTest::ScopedDataHome home;
    ffi::ServerConfigPtr* config = configFor("https://docs.example.test");
    ffi::LoginStatePtr* state = ffi::ServerConfig_getLoginState(config);
    ffi::LoginStatePtr* again = ffi::ServerConfig_getLoginState(config);
    ASSERT_NE(state, nullptr);
    // Two calls give two boxes around one object. Comparing the boxes themselves would say
    // nothing, so the objects inside are compared.
    EXPECT_EQ(KeldarFFITest::objectIn<void>(state), KeldarFFITest::objectIn<void>(again));

    EXPECT_FALSE(ffi::LoginState_hasLastOnline(state));
    // The value needs more than 32 bits, so a timestamp narrowed anywhere on its way through the
    // interface would fail the equality below. It is written through one box and read through the
    // other.
    ffi::LoginState_setLastOnline(state, 1'700'000'000'000LL);
    EXPECT_TRUE(ffi::LoginState_hasLastOnline(again));
    EXPECT_EQ(ffi::LoginState_getLastOnline(again), 1'700'000'000'000LL);
    EXPECT_TRUE(ffi::LoginState_removeLastOnline(state));
    EXPECT_FALSE(ffi::LoginState_hasLastOnline(state));
    // Came online after the last full sync: not synced since.
    ffi::LoginState_setLastFullSyncCompleted(state, 100);
    // The order of the two times decides: a sync completed at 100 is older than coming online at
    // 200, so the answer is no. Moving the sync to 300 turns it into yes.
    ffi::LoginState_setLastCameOnline(state, 200);
    EXPECT_FALSE(ffi::LoginState_isSyncCompletedSinceLastCameOnline(state));
    ffi::LoginState_setLastFullSyncCompleted(state, 300);
    EXPECT_TRUE(ffi::LoginState_isSyncCompletedSinceLastCameOnline(state));

    // Both state boxes have to be deleted, although they lead to the same object.
    for (SomePtr* box : {again, state, config}) {
        ffi::LoginState_delete(box);
    }
}
