#include "Keldar/Security/AesIV.h"
#include "Keldar/tests/FakeInstallID.h"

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

TEST(AesIVTest, TheInstallIdentityFileDoesNotDependOnTheIdentity)
{
    auto& installID = VelmorTest::FakeInstallID::instance();
    for (const char* device : {"DEV", "another-device", ""}) {
        installID.setDevicePart(device);
        EXPECT_EQ(ivOf("/home/u/.config/VelmorDocs/InstallID2.txt"), "2c9382fc75719be241bd35ab97cd07b4");
        EXPECT_EQ(ivOf("InstallID2.txt"), "2c9382fc75719be241bd35ab97cd07b4");
    }
}

TEST(AesIVTest, OtherFilesDependOnTheDevicePartAndTheNameOnly)
{
    auto& installID = VelmorTest::FakeInstallID::instance();
    installID.setDevicePart("DEV");
    EXPECT_EQ(ivOf("/a/b/foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_EQ(ivOf("/elsewhere/foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_EQ(ivOf("foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    EXPECT_NE(ivOf("/a/b/foo2.json"), ivOf("/a/b/foo.json"));
    const std::string oldIdentityFile = ivOf("/a/InstallID.txt");
    installID.setDevicePart("DEW");
    EXPECT_NE(ivOf("/a/b/foo.json"), "2a38a7dd30f59fe4c11ebf0048eaa1c1");
    // Only the current identity file's name is exempt.
    EXPECT_NE(ivOf("/a/InstallID.txt"), oldIdentityFile);
}

} // namespace
