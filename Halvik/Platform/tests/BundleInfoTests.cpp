/*
 * Checks which settings BundleInfo answers from its resource file, and what it does when that file
 * is missing or holds no object. The fixture points the resource directory at a temporary one,
 * while the last test reads the shipped settings.
 */
#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace Halvik;

namespace {

class BundleInfoTest : public ::testing::Test {
protected:
    // Clears the variable so that later tests do not look into a directory that is about to be
    // removed.
    ~BundleInfoTest() override { ::unsetenv("VELMOR_RESOURCE_DIR"); }

    BundleInfo readFrom(const std::optional<std::string>& content)
    {
        if (content) {
            // The unnamed stream closes at the end of this statement, so the text is on disk
            // before BundleInfo reads it.
            std::ofstream((resources / BundleInfo::resourceName).string()) << *content;
        }
        ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
        return BundleInfo(*filesystem, json);
    }

    VelmorTest::TempDir resources;
    // Must stay declared before json, whose initialiser uses it.
    std::shared_ptr<FilesystemIOS> filesystem = std::make_shared<FilesystemIOS>();
    JsonIOS json{filesystem};
};

} // namespace

TEST_F(BundleInfoTest, AnswersTextKeysOnly)
{
    const auto info = readFrom(R"({"name": "x", "number": 3, "empty": ""})");
    EXPECT_EQ(info.string("name"), "x");
    EXPECT_EQ(info.string("empty"), "");
    EXPECT_FALSE(info.string("number"));
    EXPECT_FALSE(info.string("missing"));
}

TEST_F(BundleInfoTest, AMissingOrBrokenResourceGivesNoSettingsAndOneWarning)
{
    // The missing case has to come first, since the second leaves a file in the same directory.
    // "[1, 2]" is valid JSON but not an object.
    for (const auto& content : {std::optional<std::string>(), std::optional<std::string>("[1, 2]")}) {
        // Made before the read to catch its warning, and anew for each case so that the count
        // starts at zero.
        VelmorTest::HalvikLogCapture log;
        const auto info = readFrom(content);
        EXPECT_FALSE(info.string("CFBundleName"));
        const auto lines = log.matching("Info.json");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, ErrorLevel::warn);
    }
}

TEST(BundleInfo, TheShippedSettingsNameTheProgramAndTheKeyStorageService)
{
    VelmorTest::useShippedResources();
    EXPECT_EQ(BundleInfo::main().string("CFBundleName"), "VelmorDocs");
    const auto service = BundleInfo::main().string("KeyStorageServiceName");
    ASSERT_TRUE(service);
    // rfind from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(service->rfind("com.velmordocs.", 0), 0u) << *service;
    EXPECT_FALSE(BundleInfo::main().string("QVUpdateCheckURL")) << "no update check unless a deployment sets one";
}
