// Handing a working copy to another program: a recording program is the
// text/plain default of a scratch XDG tree and receives the copy's path as
// one argument, whatever the name holds; executable copies are refused.

#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/DocumentOpener.h"

#include "Keldar/Data/tests/InertEditableDocument.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace fs = boost::filesystem;

namespace {

class OpenedCopy : public VelmorTest::InertEditableDocument {
public:
    explicit OpenedCopy(std::string path) : path_(std::move(path)) {}
    std::string getFilePath() const override { return path_; }

private:
    const std::string path_;
};

// Sets or removes an environment variable for the test's lifetime.
class OpenerEnvironment {
public:
    OpenerEnvironment(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~OpenerEnvironment()
    {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct DocumentOpenerTest : ::testing::Test {
    DocumentOpenerTest()
    {
        fs::create_directories(scratch / "data" / "applications");
        fs::create_directories(scratch / "config");
        fs::create_directories(scratch / "copies");
        // Each argument on a line of its own, after their count.
        VelmorTest::writeFile(recorder, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \""
                                            + received.string() + ".tmp\"\nmv \"" + received.string() + ".tmp\" \""
                                            + received.string() + "\"\n");
        fs::permissions(recorder, fs::owner_all);
        VelmorTest::writeFile(desktopEntry, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string()
                                                + " %f\nMimeType=text/plain;\n");
        VelmorTest::writeFile(scratch / "config" / "mimeapps.list",
                              "[Default Applications]\ntext/plain=velmor-recorder.desktop\n");
    }

    VelmorTest::TempDir scratch;
    fs::path recorder = scratch / "record";
    fs::path received = scratch / "received";
    fs::path desktopEntry = scratch / "data" / "applications" / "velmor-recorder.desktop";
    OpenerEnvironment dataHome{"XDG_DATA_HOME", (scratch / "data").string()};
    OpenerEnvironment configHome{"XDG_CONFIG_HOME", (scratch / "config").string()};
    OpenerEnvironment display{"DISPLAY", std::string(":97")};
    OpenerEnvironment desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    OpenerEnvironment session{"DESKTOP_SESSION", std::nullopt};
    OpenerEnvironment browser{"BROWSER", std::nullopt};
};

TEST_F(DocumentOpenerTest, TheCopyReachesTheProgramAsOneArgument)
{
    const fs::path copy = scratch / "copies" / "a;b $(x) 'q'.txt";
    VelmorTest::writeFile(copy, "plain text\n");
    const auto document = boost::make_shared<OpenedCopy>(copy.string());
    const std::string expected = "1\n" + copy.string() + "\n";

    if (fs::exists("/usr/bin/xdg-open")) {
        ASSERT_TRUE(DocumentOpener::open(document));
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return fs::exists(received); }));
        EXPECT_EQ(VelmorTest::readFile(received), expected);
        fs::remove(received);
    } else {
        ADD_FAILURE() << "xdg-open is missing (package xdg-utils)";
    }

    ASSERT_TRUE(DocumentOpener::openWith(document, desktopEntry.string()));
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return fs::exists(received); }));
    EXPECT_EQ(VelmorTest::readFile(received), expected);
}

TEST_F(DocumentOpenerTest, ExecutableCopiesAreRefused)
{
    const std::string refused[] = {"install.sh", "launcher.desktop", "libplugin.so"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const fs::path copy = scratch / "copies" / name;
        VelmorTest::writeFile(copy, "#!/bin/sh\n");
        VelmorTest::CoreLogCapture capture;
        EXPECT_FALSE(DocumentOpener::open(boost::make_shared<OpenedCopy>(copy.string())));
        EXPECT_FALSE(DocumentOpener::openWith(boost::make_shared<OpenedCopy>(copy.string()), desktopEntry.string()));
        EXPECT_EQ(capture.matching("its type is executable").size(), 2u);
    }
    EXPECT_FALSE(VelmorTest::waitUntil([&] { return fs::exists(received); }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(DocumentOpener::isExecutableType("notes.txt"));
}

} // namespace
