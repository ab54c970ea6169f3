// The shipped sharing pictures: each case of a library reads its own picture
// from the program's resource folder, drawn at a small icon size.

#include "Pontrel/ModelExtensions/DeviceLibraryProperties.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Sync.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace {

// Points the process at the repository's own Resources folder for one test and puts the
// environment back afterwards, so later tests in the same process see the value they would have
// seen without it.
class ShippedSharingPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::qtApplication();
        Pontrel::InteropInit::load();
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is replaced.
        if (const char* old = std::getenv("VELMOR_RESOURCE_DIR")) {
            kept_ = old;
            had_ = true;
        }
        const std::string resources = VelmorTest::sourceDir() + "/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources";
        ::setenv("VELMOR_RESOURCE_DIR", resources.c_str(), 1);
    }
    void TearDown() override
    {
        // had_ tells a variable that was unset from one set to an empty text; the first is removed
        // again, the second restored.
        had_ ? ::setenv("VELMOR_RESOURCE_DIR", kept_.c_str(), 1) : ::unsetenv("VELMOR_RESOURCE_DIR");
    }

private:
    std::string kept_;
    bool had_ = false;
};

TEST_F(ShippedSharingPictures, EachSharingCaseHasItsOwnSmallPictureWithVisibleMarks)
{
    const struct {
        bool sharedWith;
        bool sharedBy;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    QImage seen[3];
    for (int i = 0; i < 3; ++i) {
        const auto library = Pontrel::DeviceLibrary::make(Pontrel::JsonWrapper::make(
            nlohmann::json{{"id", 5}, {"sharedWith", cases[i].sharedWith}, {"sharedBy", cases[i].sharedBy}}.dump()));
        ASSERT_TRUE(library);
        const auto image = Pontrel::sharedIndicator(*library);
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(image->size(), QSize(32, 32)) << i;
        int marked = 0;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                // Counts pixels more than half opaque; an empty or nearly transparent picture
                // stays at or below 40 of the 1024 and fails.
                marked += qAlpha(image->pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(marked, 40) << i;
        // One common format for all three, since QImage also counts images of different formats as
        // unequal.
        seen[i] = image->convertToFormat(QImage::Format_ARGB32);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
}

} // namespace
