#include "Keldar/Security/AesIV.h"
#include "Keldar/tests/InstallIDFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ivOf(const boost::filesystem::path& path)
{
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, path);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : iv) {
        text += digits[b >> 4];
        text += digits[b & 0x0f];
    }
    return text;
}

// Each test runs in its own process, so each may choose the identity its
// process reads.
class AesIVTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AesIVTest, TheInstallIdentityFileDoesNotDependOnTheIdentity)
{
    VelmorTest::writeInstallIDFile(GetParam(), "install");
    EXPECT_EQ(ivOf("/home/u/.config/VelmorDocs/InstallID2.txt"), "2c9382fc75719be241bd35ab97cd07b4");
    EXPECT_EQ(ivOf("InstallID2.txt"), "2c9382fc75719be241bd35ab97cd07b4");
}

INSTANTIATE_TEST_SUITE_P(Devices, AesIVTest, ::testing::Values("DEV", "another-device"));

TEST(AesIVDeviceTest, OtherFilesDependOnTheDevicePartAndTheNameOnly)
{
    VelmorTest::writeInstallIDFile("DEV", "install");
    EXPECT_EQ(ivOf("/a/b/foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_EQ(ivOf("/elsewhere/foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_EQ(ivOf("foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_NE(ivOf("/a/b/foo2.json"), ivOf("/a/b/foo.json"));
    // Only the current identity file's name is exempt.
    EXPECT_EQ(ivOf("/a/InstallID.txt"), "6ced3a2f348b3d2376a4cfe2e1cbe854");
}

TEST(AesIVDeviceTest, AnotherDevicePartGivesOtherCounterBlocks)
{
    VelmorTest::writeInstallIDFile("DEW", "install");
    EXPECT_NE(ivOf("/a/b/foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_EQ(ivOf("/a/InstallID.txt"), "97acd8fdb453e4af36480639f38d74d4");
}

} // namespace
