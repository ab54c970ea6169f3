#include "Keldar/Security/KeyList.h"

#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeySettings.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/InstallID.h"
#include "Keldar/tests/InstallIDFile.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace Zyr::Crypto;
using VelmorTest::TestApplication;
using VelmorTest::FakeKeyList;

namespace {

TEST(KeyListTest, FixedAndInstallBoundKeysNeedNoKeyList)
{
    EXPECT_THROW(TestApplication::instance().getKeyList(), Application::NotInitialized);
    EXPECT_TRUE(KeyList::getStaticKey(Default) == KeySettings::sharedInstance().getDefaultKey());
    EXPECT_TRUE(KeyList::getStaticKey(DeviceConfig) == KeyList::getScrambleKey2());
    EXPECT_TRUE(KeyList::getStaticKey(InstallBound) == KeyList::getScrambleInstallKey());
    // The seed of type 6 is transformed before use.
    EXPECT_FALSE(KeyList::getScrambleKey2() == KeySettings::sharedInstance().getDeviceConfigSeed());
    EXPECT_THROW(KeyList::getStaticKey(BinaryData), Application::NotInitialized);
}

TEST(KeyListTest, DataKeysComeFromTheLoadedKeyList)
{
    const auto keyList = boost::make_shared<FakeKeyList>();
    TestApplication::instance().setKeyList(keyList);
    const AesKey installKey = KeyList::getStaticKey(InstallBound);
    for (KeyType type : {BinaryData, SearchIndex, NodeState}) {
        EXPECT_THROW(KeyList::getStaticKey(type), KeyList::KeyListNotLoaded) << int(type);
    }
    EXPECT_NO_THROW(KeyList::getStaticKey(Default));
    keyList->setLoaded(true);
    EXPECT_TRUE(KeyList::getStaticKey(BinaryData) == keyList->getKey(BinaryData));
    EXPECT_FALSE(KeyList::getStaticKey(BinaryData) == KeyList::getStaticKey(NodeState));
    EXPECT_TRUE(KeyList::getStaticKey(InstallBound) == installKey);
    TestApplication::instance().setKeyList({});
}

TEST(KeyListTest, InstallBoundKeysFollowTheInstallIdentity)
{
    VelmorTest::writeInstallIDFile("DEV", "first");
    const AesKey installKey = KeyList::getScrambleInstallKey();
    const AesKey credentialsKey = FakeKeyList::credentialsKey();
    const AesKey defaultKey = KeyList::getStaticKey(Default);
    const AesKey deviceConfigKey = KeyList::getScrambleKey2();
    EXPECT_FALSE(installKey == generateKey("DEV:first")); // transformed
    EXPECT_FALSE(credentialsKey == installKey);
    EXPECT_TRUE(KeyList::getScrambleInstallKey() == installKey);

    InstallID::sharedInstance().refresh();
    EXPECT_FALSE(KeyList::getScrambleInstallKey() == installKey);
    EXPECT_FALSE(FakeKeyList::credentialsKey() == credentialsKey);
    EXPECT_TRUE(KeyList::getStaticKey(Default) == defaultKey);
    EXPECT_TRUE(KeyList::getScrambleKey2() == deviceConfigKey);
}

TEST(KeySettingsTest, ReadsBothValuesFromTheFile)
{
    VelmorTest::TempDir folder;
    const AesKey defaultKey = generateKey("default");
    const AesKey seed = generateKey("seed");
    VelmorTest::writeFile(folder / "KeySettings.json",
                          R"({"defaultKey": ")" + encodeKeyBase64(defaultKey) + R"(", "deviceConfigSeed": ")"
                              + encodeKeyBase64(seed) + R"("})");
    const KeySettings settings = KeySettings::readFrom(folder / "KeySettings.json");
    EXPECT_TRUE(settings.getDefaultKey() == defaultKey);
    EXPECT_TRUE(settings.getDeviceConfigSeed() == seed);
}

TEST(KeySettingsTest, AFileWithoutTwoValidKeysIsRefusedWithoutShowingValues)
{
    VelmorTest::TempDir folder;
    const std::string key = encodeKeyBase64(generateKey("k"));
    const std::string shortKey = "c2hvcnQ="; // "short"
    const struct {
        const char* name;
        std::string text; // empty: no file
    } cases[] = {
        {"missing file", ""},
        {"not JSON", "defaultKey=" + key},
        {"not an object", "[\"" + key + "\"]"},
        {"no seed", R"({"defaultKey": ")" + key + R"("})"},
        {"short key", R"({"defaultKey": ")" + shortKey + R"(", "deviceConfigSeed": ")" + key + R"("})"},
        {"number", R"({"defaultKey": 7, "deviceConfigSeed": ")" + key + R"("})"},
    };
    for (const auto& c : cases) {
        const auto path = folder / (std::string(c.name) + ".json");
        if (!c.text.empty()) {
            VelmorTest::writeFile(path, c.text);
        }
        try {
            KeySettings::readFrom(path);
            ADD_FAILURE() << c.name;
        } catch (const KeySettings::SettingsUnavailable& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << c.name;
            EXPECT_EQ(message.find(key), std::string::npos) << c.name;
            EXPECT_EQ(message.find(shortKey), std::string::npos) << c.name;
        }
    }
}

TEST(KeySettingsTest, TheShippedSettingsAreValid)
{
    const auto shipped = boost::filesystem::path(VelmorTest::sourceDir()) / "OSX/VelmorDocsOSX/VelmorDocsOSX/Resources"
                         / KeySettings::FILE_NAME;
    const KeySettings settings = KeySettings::readFrom(shipped);
    EXPECT_FALSE(settings.getDefaultKey() == settings.getDeviceConfigSeed());
}

TEST(KeySettingsTest, TheEnvironmentNamesTheFile)
{
    ::setenv(KeySettings::PATH_VARIABLE, "/somewhere/keys.json", 1);
    EXPECT_EQ(KeySettings::settingsPath(), boost::filesystem::path("/somewhere/keys.json"));
    ::unsetenv(KeySettings::PATH_VARIABLE);
    EXPECT_EQ(KeySettings::settingsPath().filename(), "KeySettings.json");
    ::setenv("VELMOR_RESOURCE_DIR", "/opt/resources", 1);
    EXPECT_EQ(KeySettings::settingsPath(), boost::filesystem::path("/opt/resources/KeySettings.json"));
}

} // namespace
