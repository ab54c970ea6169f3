#include "Keldar/InstallID.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/tests/InstallIDFile.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Identity/InstallID_detail.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

using VelmorTest::CoreLogCapture;

boost::filesystem::path configFile(const std::string& name)
{
    return DataPaths::getConfigPath() / name;
}

void writeOldInstallIDFile(const std::string& device, const std::string& install)
{
    const auto path = configFile("InstallID.txt");
    LocalStorage().openWriteArchive(path, Zyr::Crypto::Unencrypted, path, LocalStorage::Truncate,
                                    [&](boost::archive::text_oarchive& archive) { archive << device << install; });
}

bool anyLineHolds(const CoreLogCapture& capture, const std::string& text)
{
    for (const auto& line : capture.lines()) {
        if (line.line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(InstallIDTest, FirstUseGeneratesSavesAndLogsOnlyAFingerprint)
{
    Zyr::ChannelContainer::GetChannel("InstallID")->SetThreshold(Zyr::Channel::DEBUG);
    CoreLogCapture capture;
    const InstallID first;
    const std::string device = first.getDevicePart();
    const std::string text = first;
    EXPECT_EQ(device, InstallID_detail::getDeviceIdentifier());
    EXPECT_EQ(first.getInstallPart().size(), 36u);
    EXPECT_EQ(text, device + ":" + first.getInstallPart());
    EXPECT_TRUE(boost::filesystem::exists(configFile(INSTALLID_FILENAME)));

    const auto generated = capture.matching("Generated a new InstallID: " + InstallID::fingerprint(text));
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].channel, "InstallID");
    EXPECT_EQ(InstallID::fingerprint(text).size(), 8u);

    // The next start reads the same identity.
    const InstallID second;
    EXPECT_EQ(std::string(second), text);
    EXPECT_EQ(capture.matching("Read ID " + InstallID::fingerprint(text) + " from file").size(), 1u);
    EXPECT_FALSE(anyLineHolds(capture, first.getInstallPart()));
    EXPECT_FALSE(anyLineHolds(capture, device));
}

TEST(InstallIDTest, TheOlderFileAloneIsCarriedOverAndRemoved)
{
    boost::filesystem::create_directories(DataPaths::getConfigPath());
    writeOldInstallIDFile("OLDDEVICE", "old-install");
    const InstallID id;
    EXPECT_EQ(std::string(id), "OLDDEVICE:old-install");
    EXPECT_FALSE(boost::filesystem::exists(configFile("InstallID.txt")));
    const InstallID again;
    EXPECT_EQ(std::string(again), "OLDDEVICE:old-install");
}

TEST(InstallIDTest, TheOlderFileIsIgnoredBesideTheCurrentOne)
{
    VelmorTest::writeInstallIDFile("NEW", "new-install");
    writeOldInstallIDFile("OLD", "old-install");
    const InstallID id;
    EXPECT_EQ(std::string(id), "NEW:new-install");
    EXPECT_TRUE(boost::filesystem::exists(configFile("InstallID.txt")));
}

TEST(InstallIDTest, RefreshRenewsOnlyTheInstallPartAndSavesIt)
{
    VelmorTest::writeInstallIDFile("DEV:ICE", "first");
    InstallID id;
    EXPECT_EQ(std::string(id), "DEV:ICE:first"); // nothing escaped
    id.refresh();
    EXPECT_EQ(id.getDevicePart(), "DEV:ICE");
    EXPECT_NE(id.getInstallPart(), "first");
    const InstallID later;
    EXPECT_EQ(std::string(later), std::string(id));
}

TEST(InstallIDTest, AnUnreadableFileIsMovedAsideAndTheNewIdentityPersists)
{
    boost::filesystem::create_directories(DataPaths::getConfigPath());
    VelmorTest::writeFile(configFile(INSTALLID_FILENAME), "not an archive");
    CoreLogCapture capture;
    const InstallID first;
    const std::string text = first;
    EXPECT_EQ(VelmorTest::readFile(configFile("InstallID2.txt.bad")), "not an archive");
    bool errorLogged = false;
    for (const auto& line : capture.onChannel("InstallID")) {
        errorLogged = errorLogged || line.level == "ERROR";
    }
    EXPECT_TRUE(errorLogged);

    const InstallID second;
    EXPECT_EQ(std::string(second), text);
}

TEST(InstallIDTest, AnEmptyDevicePartIsReportedAndNotReplaced)
{
    VelmorTest::writeInstallIDFile("", "lonely");
    CoreLogCapture capture;
    const InstallID id;
    EXPECT_EQ(id.getDevicePart(), "");
    const auto lines = capture.matching("but the device part was emtpy.");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message, "Read an install id " + InstallID::fingerprint("lonely")
                                    + ", but the device part was emtpy.");
    EXPECT_FALSE(boost::filesystem::exists(configFile("InstallID2.txt.bad")));
}

TEST(InstallIDTest, TheSharedInstanceIsOne)
{
    EXPECT_EQ(&InstallID::sharedInstance(), &InstallID::sharedInstance());
    EXPECT_FALSE(InstallID::sharedInstance().getDevicePart().empty());
}

} // namespace
