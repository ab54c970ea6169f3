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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <latch>
#include <map>
#include <thread>
#include <vector>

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

// The set-aside files of the configuration folder, by name, with their bytes.
std::map<std::string, std::string> setAsideFiles()
{
    std::map<std::string, std::string> files;
    if (!boost::filesystem::is_directory(DataPaths::getConfigPath())) {
        return files;
    }
    for (boost::filesystem::directory_iterator it(DataPaths::getConfigPath()), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.rfind(std::string(INSTALLID_FILENAME) + ".", 0) == 0 && it->path().extension() == ".bad") {
            files[name] = VelmorTest::readFile(it->path());
        }
    }
    return files;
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

// A file that reads to its end but is no identity archive.
struct DamagedFile {
    const char* name;
    std::function<void(const boost::filesystem::path&)> write;
};

TEST(InstallIDTest, AFileReadWholeThatDoesNotParseIsSetAsideAndTheNewIdentityPersists)
{
    const DamagedFile cases[] = {
        {"plain text", [](const auto& path) { VelmorTest::writeFile(path, "not an archive"); }},
        {"empty", [](const auto& path) { VelmorTest::writeFile(path, ""); }},
        {"cut short",
         [](const auto& path) {
             VelmorTest::writeInstallIDFile("DEVICE", "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
             boost::filesystem::resize_file(path, 40);
         }},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        boost::filesystem::create_directories(DataPaths::getConfigPath());
        damaged.write(configFile(INSTALLID_FILENAME));
        const std::string before = VelmorTest::readFile(configFile(INSTALLID_FILENAME));
        const auto earlier = setAsideFiles();
        CoreLogCapture capture;
        const InstallID first;
        const std::string text = first;
        EXPECT_EQ(first.getDevicePart(), InstallID_detail::getDeviceIdentifier());

        const auto now = setAsideFiles();
        ASSERT_EQ(now.size(), earlier.size() + 1);
        for (const auto& [name, bytes] : now) {
            if (!earlier.count(name)) {
                EXPECT_EQ(bytes, before);
            }
        }
        EXPECT_FALSE(capture.matching("Moved the unreadable install identity file aside to").empty());

        const InstallID second;
        EXPECT_EQ(std::string(second), text);
    }
    // Every set-aside file is kept.
    EXPECT_EQ(setAsideFiles().size(), std::size(cases));
}

TEST(InstallIDTest, AFileThatCannotBeReadIsKeptAndTheStartFails)
{
    VelmorTest::writeInstallIDFile("DEVICE", "install");
    const std::string before = VelmorTest::readFile(configFile(INSTALLID_FILENAME));
    CoreLogCapture capture;
    const InstallID id;
    {
        // No file handle left for the process: the open fails.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        int firstFree = 0;
        while (::fcntl(firstFree, F_GETFD) != -1) {
            ++firstFree;
        }
        rlimit none = old;
        none.rlim_cur = static_cast<rlim_t>(firstFree);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        bool threw = false;
        try {
            id.getDevicePart();
        } catch (const InstallID::IdentityUnavailable& error) {
            threw = true;
            EXPECT_NE(std::string(error.what()).find(configFile(INSTALLID_FILENAME).string()), std::string::npos);
        } catch (...) {
        }
        ::setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_TRUE(threw);
    }
    EXPECT_EQ(VelmorTest::readFile(configFile(INSTALLID_FILENAME)), before);
    EXPECT_TRUE(setAsideFiles().empty());
    bool errorLogged = false;
    for (const auto& line : capture.matching("Could not read the install identity file")) {
        errorLogged = errorLogged || line.level == "ERROR";
    }
    EXPECT_TRUE(errorLogged);
    EXPECT_TRUE(capture.matching("Generated a new InstallID").empty());

    // Once the file reads again, so does the identity it holds.
    EXPECT_EQ(std::string(id), "DEVICE:install");
}

TEST(InstallIDTest, APathThatIsNoFileIsKeptAndTheStartFails)
{
    boost::filesystem::create_directories(configFile(INSTALLID_FILENAME) / "inside");
    const InstallID id;
    EXPECT_THROW(id.getInstallPart(), InstallID::IdentityUnavailable);
    EXPECT_TRUE(boost::filesystem::is_directory(configFile(INSTALLID_FILENAME) / "inside"));
    EXPECT_TRUE(setAsideFiles().empty());
}

TEST(InstallIDTest, TheFirstUseMakesTheConfigurationFolderPrivate)
{
    const mode_t umask = ::umask(022);
    ASSERT_FALSE(boost::filesystem::exists(DataPaths::getConfigPath()));
    const InstallID id;
    id.getDevicePart();
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat(DataPaths::getConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(InstallIDTest, ThreadsThatAskTogetherShareOneIdentity)
{
    const InstallID id;
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = std::string(id);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& text : seen) {
        EXPECT_EQ(text, seen[0]);
    }
    EXPECT_EQ(std::string(InstallID()), seen[0]);
}

TEST(InstallIDTest, ReadersDuringARefreshSeeTheOldOrTheNewIdentity)
{
    VelmorTest::writeInstallIDFile("DEVICE", "before");
    InstallID id;
    ASSERT_EQ(id.getInstallPart(), "before");
    std::atomic<bool> refreshed{false};
    std::vector<std::string> seen;
    std::thread reader([&] {
        while (!refreshed) {
            seen.push_back(std::string(id));
        }
        seen.push_back(std::string(id));
    });
    id.refresh();
    refreshed = true;
    reader.join();
    const std::string after = std::string(id);
    for (const auto& text : seen) {
        EXPECT_TRUE(text == "DEVICE:before" || text == after) << text;
    }
    EXPECT_EQ(seen.back(), after);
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
    EXPECT_TRUE(setAsideFiles().empty());
}

TEST(InstallIDTest, TheSharedInstanceIsOne)
{
    EXPECT_EQ(&InstallID::sharedInstance(), &InstallID::sharedInstance());
    EXPECT_FALSE(InstallID::sharedInstance().getDevicePart().empty());
}

} // namespace
