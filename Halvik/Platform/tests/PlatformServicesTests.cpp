/*
 * Checks which services a registry holds once PlatformServices::make or the platform factory has
 * built it, and how those services are tied to each other. A registry is looked at either as a row
 * of filled and empty slots or by casting one slot to its iOS class and reading its fields. The
 * last two tests arrange the bundle settings before making the registry, because those settings
 * decide whether key storage is offered and under which service name.
 */
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/NetworkStatusService.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/iOS/PlatformIOS/CertificateServiceIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/FingerprintServiceIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/iOS/PlatformIOS/KeyStorageIOS.h"
#include "Halvik/iOS/PlatformIOS/LocalAuthenticationServiceIOS.h"
#include "Halvik/Platform/BundleInfo.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"
#include "Halvik/iOS/PlatformIOS/PlatformServicesIOS.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

using namespace Halvik;

namespace {

// Which slots of a registry are filled, in slot order.
std::vector<bool> presence(const PlatformServices& s)
{
    // The position of an entry is its meaning, so two registries can be compared as whole vectors.
    // A further slot needs a line here and a larger count in StartsEmpty.
    return {bool(s.http()),
            bool(s.jsonService()),
            bool(s.filesystem()),
            bool(s.encryption()),
            bool(s.certificateService()),
            bool(s.centralManagerService()),
            bool(s.localAuthenticationService()),
            bool(s.localizationSettings()),
            bool(s.networkStatusService()),
            bool(s.keyStorage()),
            bool(s.fingerprintService())};
}

} // namespace

TEST(PlatformServices, StartsEmpty)
{
    PlatformServices empty;
    // Vectors of different length are unequal, so this also fails when presence() gains or loses
    // an entry while the 11 stays.
    EXPECT_EQ(presence(empty), std::vector<bool>(11, false));
}

TEST(PlatformServices, BluetoothPreferenceChangesNothing)
{
    auto preferences = std::make_shared<PlatformPreferences>();
    preferences->setNoBluetoothService(true);
    EXPECT_TRUE(preferences->NoBluetoothService());
    auto withPreference = PlatformServices::make(preferences);
    auto withDefaults = PlatformServices::make();
    ASSERT_TRUE(dynamic_cast<PlatformServicesIOS*>(withPreference.get()));
    // With both vectors equal, the empty Bluetooth slot checked next holds for the default
    // registry as well.
    EXPECT_EQ(presence(*withPreference), presence(*withDefaults));
    EXPECT_FALSE(withPreference->centralManagerService());
    EXPECT_TRUE(withPreference->filesystem());
    EXPECT_TRUE(withPreference->jsonService());
    EXPECT_TRUE(withPreference->localizationSettings());
    // ASSERT and not EXPECT, since the next line dereferences the service.
    ASSERT_TRUE(withPreference->networkStatusService());
    EXPECT_FALSE(withPreference->networkStatusService()->getStatus().reachableViaWiFi()) << "never started";
}

TEST(PlatformServices, JsonServiceUsesTheRegistrysFilesystem)
{
    auto services = Platform::Factory().makePlatformServices();
    auto json = std::dynamic_pointer_cast<JsonIOS>(services->jsonService());
    ASSERT_TRUE(json);
    // This compares pointers: the JSON service has to hold the very filesystem object of its
    // registry, not just one of the same kind.
    EXPECT_EQ(json->filesystem(), services->filesystem());

    auto other = Platform::Factory().makePlatformServices();
    EXPECT_NE(other->filesystem(), services->filesystem()) << "every registry is independent";
}

TEST(PlatformServices, OffersTheSecurityServices)
{
    // Has to come before the registry is made: without a KeyStorageServiceName setting the key
    // storage slot stays empty and the assertion on keys ends the test.
    VelmorTest::useShippedResources();
    auto services = Platform::Factory().makePlatformServices();
    EXPECT_TRUE(std::dynamic_pointer_cast<EncryptionIOS>(services->encryption()));
    EXPECT_TRUE(std::dynamic_pointer_cast<CertificateServiceIOS>(services->certificateService()));
    const auto keys = std::dynamic_pointer_cast<KeyStorageIOS>(services->keyStorage());
    ASSERT_TRUE(keys);
    // The expected name is read from the bundle and not written out, so a change of the shipped
    // setting does not break the test.
    EXPECT_EQ(keys->serviceName, BundleInfo::main().string("KeyStorageServiceName"));
    EXPECT_EQ(keys->namePrefix, "KS.");
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalAuthenticationServiceIOS>(services->localAuthenticationService()));
    const auto fingerprint = std::dynamic_pointer_cast<FingerprintServiceIOS>(services->fingerprintService());
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->jsonService, services->jsonService());
    EXPECT_EQ(fingerprint->APP_NAME, BundleInfo::main().string("CFBundleName"));
}

TEST(PlatformServices, WithoutTheServiceNameSettingNoKeyStorageIsOffered)
{
    VelmorTest::TempDir resources;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the registry is made. The JSON sets a bundle name but no KeyStorageServiceName.
    std::ofstream((resources / "Info.json").string()) << R"({"CFBundleName": "VelmorDocs"})";
    ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
    // Capturing starts before the registry is made, as the warning is logged while it is being
    // built.
    VelmorTest::HalvikLogCapture log;
    auto services = Platform::Factory().makePlatformServices();
    ::unsetenv("VELMOR_RESOURCE_DIR");
    // The variable is already unset here, so an early return from the ASSERT below cannot carry
    // the temporary directory into later tests.
    EXPECT_FALSE(services->keyStorage());
    EXPECT_TRUE(services->encryption());
    const auto warnings = log.matching("KeyStorageServiceName");
    // Exactly one warning is wanted, and stopping here on an empty list keeps warnings[0] valid.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, ErrorLevel::warn);
}
