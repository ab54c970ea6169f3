// The forms source across the C interface over a form library of the loopback
// server: its throwing members keep the calling thread's last-exception record
// with the type names the bridge tells apart.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

// The calling thread's record as the bridge reads it: the type, or nothing.
std::optional<std::string> lastExceptionType()
{
    if (!ffi::LastException_hasLastException()) {
        return std::nullopt;
    }
    SomePtr* info = ffi::LastException_getLastException();
    std::optional<std::string> type = taken(ffi::ExceptionInfo_getType(info));
    ffi::ExceptionInfo_delete(info);
    return type;
}

class FormsSourceInterfaceTest : public VelmorTest::FormResourcesLoopbackTest {
protected:
    ~FormsSourceInterfaceTest() override
    {
        ffi::FormsSource_delete(sourceBox);
        ffi::NodeID_delete(libraryBox);
        ffi::NodeID_delete(noLibrary);
    }

    void startWithScript()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(20, {}));
        indexDocument(914, "/Forms/js/a.js");
        files.setDocument(914, "function a() {}");
        sourceBox = KeldarFFITest::boxOf<FormsSource>(boost::shared_ptr<FormsSource>(source));
        libraryBox = KeldarFFITest::boxOf(library(20));
    }

    SomePtr* sourceBox = nullptr;
    SomePtr* libraryBox = nullptr;
    SomePtr* noLibrary = new SomePtr{};
};

} // namespace

TEST_F(FormsSourceInterfaceTest, LoadResourceRecordsAClimbingPathOrAMissingNameAndASuccessClearsTheRecord)
{
    ASSERT_NO_FATAL_FAILURE(startWithScript());
    VelmorTest::CoreLogCapture log;

    // A path out of the library is refused before any look-up: also for a
    // box holding no library, which a look-up would not find.
    for (SomePtr* library : {libraryBox, noLibrary}) {
        ffi::LastException_clearLastException();
        EXPECT_EQ(taken(ffi::FormsSource_loadResource(sourceBox, library, "img/../../x.js")), std::nullopt);
        EXPECT_EQ(lastExceptionType(), "FormsSource::UnsupportedPathException");
    }

    // The record is cleared on entry: the missing name replaces it.
    EXPECT_EQ(taken(ffi::FormsSource_loadResource(sourceBox, libraryBox, "js/missing.js")), std::nullopt);
    EXPECT_EQ(lastExceptionType(), "Zyr::NotFoundException");

    EXPECT_EQ(taken(ffi::FormsSource_loadResource(sourceBox, libraryBox, "js/a.js")), "function a() {}");
    EXPECT_EQ(lastExceptionType(), std::nullopt);

    const auto failures = log.matching("Unexpected Exception calling loadResource");
    ASSERT_EQ(failures.size(), 3u);
    for (const auto& line : failures) {
        EXPECT_EQ(line.channel, "Interop");
    }
}
