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

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = boost::filesystem;

namespace {

// A document that is only a path: DocumentOpener asks a document for nothing but getFilePath, so
// the inert base can answer the rest.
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
    // An empty optional removes the variable, which is different from setting it to an empty
    // string.
    OpenerEnvironment(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        // The old value is copied into a string before the change, since setenv may invalidate the
        // pointer getenv gave.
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
        // A variable that did not exist before is removed again, not left behind empty.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The members are initialised before the constructor body, so the environment already points into
// the scratch tree when the files are written. Programs started by a test inherit that
// environment.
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
        // Without the execute permission the entry's Exec line could not start the script.
        fs::permissions(recorder, fs::owner_all);
        VelmorTest::writeFile(desktopEntry, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string()
                                                + " %f\nMimeType=text/plain;\n");
        // The default is named by the entry's file name, which is looked up in the applications
        // folder under XDG_DATA_HOME, so it must match desktopEntry.
        VelmorTest::writeFile(scratch / "config" / "mimeapps.list",
                              "[Default Applications]\ntext/plain=velmor-recorder.desktop\n");
    }

    // Declared first because the paths and variables below are built from it; destruction runs in
    // reverse, so the environment is restored before the folder goes.
    VelmorTest::TempDir scratch;
    fs::path recorder = scratch / "record";
    // Appears only through the recorder's closing mv, so a test that sees this file reads a
    // complete record, never a half-written one.
    fs::path received = scratch / "received";
    fs::path desktopEntry = scratch / "data" / "applications" / "velmor-recorder.desktop";
    OpenerEnvironment dataHome{"XDG_DATA_HOME", (scratch / "data").string()};
    OpenerEnvironment configHome{"XDG_CONFIG_HOME", (scratch / "config").string()};
    // xdg-open looks for desktop entries only when a display is set; the recorder itself never
    // connects to one.
    OpenerEnvironment display{"DISPLAY", std::string(":97")};
    // With no desktop named here or in DESKTOP_SESSION, xdg-open takes its generic path and not a
    // desktop's own opener.
    OpenerEnvironment desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    OpenerEnvironment session{"DESKTOP_SESSION", std::nullopt};
    OpenerEnvironment browser{"BROWSER", std::nullopt};
};

TEST_F(DocumentOpenerTest, TheCopyReachesTheProgramAsOneArgument)
{
    // A shell would split this name at the semicolon and spaces, expand $(x) and strip the quotes;
    // the recorder would then report another count or another text.
    const fs::path copy = scratch / "copies" / "a;b $(x) 'q'.txt";
    VelmorTest::writeFile(copy, "plain text\n");
    const auto document = boost::make_shared<OpenedCopy>(copy.string());
    const std::string expected = "1\n" + copy.string() + "\n";

    if (fs::exists("/usr/bin/xdg-open")) {
        ASSERT_TRUE(DocumentOpener::open(document));
        // open returns once the program has started, not when it has finished, so the record has
        // to be waited for.
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return fs::exists(received); }));
        EXPECT_EQ(VelmorTest::readFile(received), expected);
        // Otherwise the wait after openWith would be met at once by the record of the first
        // launch.
        fs::remove(received);
    } else {
        // This failure is not fatal: the test fails, yet the openWith half below still runs.
        ADD_FAILURE() << "xdg-open is missing (package xdg-utils)";
    }

    ASSERT_TRUE(DocumentOpener::openWith(document, desktopEntry.string()));
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return fs::exists(received); }));
    EXPECT_EQ(VelmorTest::readFile(received), expected);
}

// The default application started through GIO is a child to follow: its id
// comes back and it is left for the caller to reap. A type without a
// default goes to xdg-open (a recording stand-in first on PATH), with no
// process to follow.
TEST_F(DocumentOpenerTest, TheDefaultApplicationIsAFollowedChildElseTheCopyIsHandedOff)
{
    fs::create_directories(scratch / "bin");
    fs::create_directories(scratch / "system");
    // Kept apart from received, so the test can tell which of the two routes took the copy.
    const fs::path handedOff = scratch / "handed-off";
    VelmorTest::writeFile(scratch / "bin" / "xdg-open",
                          "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + handedOff.string() + ".tmp\"\nmv \""
                              + handedOff.string() + ".tmp\" \"" + handedOff.string() + "\"\n");
    fs::permissions(scratch / "bin" / "xdg-open", fs::owner_all);
    const char* path = std::getenv("PATH");
    // Our xdg-open is found first, while the rest of PATH stays so that the scripts still find mv.
    OpenerEnvironment shims{"PATH", (scratch / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")};
    // The system's MIME database but none of its applications.
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // Unset and empty are treated alike, as the XDG base directory rules ask.
    std::istringstream systemDirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(systemDirs, dir, ':');) {
        if (fs::exists(fs::path(dir) / "mime")) {
            // The first folder with a database wins; the loop must stop here, as a second link of
            // the same name would fail.
            fs::create_directory_symlink(fs::path(dir) / "mime", scratch / "system" / "mime");
            break;
        }
    }
    // From here the recorder's entry is the one application to be found, so text/plain has a
    // default and the .odt type has none.
    OpenerEnvironment systemData{"XDG_DATA_DIRS", (scratch / "system").string()};

    const fs::path text = scratch / "copies" / "Minutes of 'May' $(x).txt";
    VelmorTest::writeFile(text, "plain text\n");
    const long editor = DocumentOpener::launchDefaultApplication(boost::make_shared<OpenedCopy>(text.string()));
    ASSERT_GT(editor, 0);
    int status = -1;
    // Getting the same id back shows that nothing else reaped the child. The wait also ends after
    // the recorder's mv, so the record can be read below without polling.
    ASSERT_EQ(::waitpid(static_cast<pid_t>(editor), &status, 0), editor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(received));
    EXPECT_EQ(VelmorTest::readFile(received), "1\n" + text.string() + "\n");
    EXPECT_FALSE(fs::exists(handedOff));

    const fs::path odt = scratch / "copies" / "Minutes.odt";
    VelmorTest::writeFile(odt, "PK");
    // The name gives a type that does not run and the two bytes match no executable, so the copy
    // passes the check; with no default application it goes to xdg-open, and 0 means no process to
    // follow.
    EXPECT_EQ(DocumentOpener::launchDefaultApplication(boost::make_shared<OpenedCopy>(odt.string())), 0);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return fs::exists(handedOff); }));
    EXPECT_EQ(VelmorTest::readFile(handedOff), "1\n" + odt.string() + "\n");

    const fs::path script = scratch / "copies" / "install.sh";
    VelmorTest::writeFile(script, "#!/bin/sh\n");
    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(DocumentOpener::launchDefaultApplication(boost::make_shared<OpenedCopy>(script.string())), -1);
    // The refusal comes before either route is tried and is logged once, as the copy is judged
    // once.
    EXPECT_EQ(capture.matching("its type is executable").size(), 1u);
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
        // open and openWith each make their own check, so two calls leave two messages.
        EXPECT_EQ(capture.matching("its type is executable").size(), 2u);
    }
    // Launches are asynchronous, so a program started by mistake gets some time to write its
    // record before its absence counts.
    EXPECT_FALSE(VelmorTest::waitUntil([&] { return fs::exists(received); }, std::chrono::milliseconds(300)));
    // No such file is written here: with nothing to read, the name alone decides.
    EXPECT_FALSE(DocumentOpener::isExecutableType("notes.txt"));
}

// The first bytes of this test program: an ELF executable.
std::string elfHead()
{
    std::ifstream program("/proc/self/exe", std::ios::binary);
    std::string bytes(4096, '\0');
    program.read(bytes.data(), std::streamsize(bytes.size()));
    // Cut to what was read, so that no zero padding follows a shorter file.
    bytes.resize(std::size_t(program.gcount()));
    return bytes;
}

// A PE program's header: "MZ", the offset of the "PE" signature at 0x3c.
std::string peHead()
{
    std::string bytes(0x100, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The offset is a little-endian 32-bit number: 0x80 followed by three zero bytes gives 0x80,
    // where the signature is placed next.
    bytes[0x3c] = '\x80';
    // The length is given because the literal holds zero bytes, at which a plain conversion would
    // stop after "PE".
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    return bytes;
}

// A program, script, installer or runnable archive is refused whether its
// name or its content says so (each judged by the system's MIME database,
// sub-classes included); documents whose name and content are both data
// are handed on.
TEST_F(DocumentOpenerTest, EveryTypeThatRunsIsRefusedByItsNameOrItsContent)
{
    std::string appImage = elfHead();
    // Overwrites bytes 8 to 10 with the AppImage mark; the length and the ELF magic at the start
    // stay as they were.
    appImage.replace(8, 3, std::string("AI\x02", 3));
    struct Case {
        const char* name;
        std::string content;
        bool refused;
    };
    // Has no magic bytes of its own, so where a refused case uses it, the name alone must cause
    // the refusal.
    const std::string text = "Minutes of the board meeting\n";
    // RUN.CMD checks the case folding: the extension CMD becomes cmd, which maps to
    // application/x-bat, a refused type. Settings.json checks the exception for JSON, which would
    // otherwise count as JavaScript.
    const Case cases[] = {
        // By the name.
        {"Tool.jar", "PK\x03\x04", true},
        {"Setup.exe", text, true},
        {"Setup.msi", text, true},
        {"Viewer.AppImage", text, true},
        {"run.bat", "@echo off\r\n", true},
        {"RUN.CMD", "@echo off\r\n", true},
        {"Shortcut.lnk", text, true},
        {"tool.py", text, true},
        {"tool.pl", text, true},
        {"macro.vbs", text, true},
        {"launcher.desktop", text, true},
        {"install.sh", text, true},
        {"old.csh", text, true},
        {"tool.rb", text, true},
        {"page.js", text, true},
        {"Store.apk", "PK\x03\x04", true},
        {"tool.jnlp", text, true},
        {"update.deb", text, true},
        // By the content, under a harmless name.
        {"Report.pdf", elfHead(), true},
        {"Budget.txt", peHead(), true},
        {"Notes.txt", "#!/bin/sh\nrm -rf ~\n", true},
        {"Notes.odt", "#!/usr/bin/env python3\nprint(1)\n", true},
        {"Agenda.txt", "#!/usr/bin/perl\nprint 1;\n", true},
        {"Picture.png", appImage, true},
        {"Contacts.csv", "[Desktop Entry]\nType=Application\nExec=sh -c id\n", true},
        {"Ledger", elfHead(), true},
        // Data.
        {"Minutes.txt", text, false},
        {"Figures.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false},
        {"Settings.json", "{\"volume\": 3}\n", false},
        {"Archive.zip", "PK\x03\x04", false},
        {"Minutes", text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = scratch / "copies" / c.name;
        VelmorTest::writeFile(copy, c.content);
        EXPECT_EQ(DocumentOpener::isExecutableType(copy.string()), c.refused);
        if (c.refused) {
            // A fresh capture for each case keeps the count at one, whatever earlier cases logged.
            VelmorTest::CoreLogCapture capture;
            const auto document = boost::make_shared<OpenedCopy>(copy.string());
            EXPECT_FALSE(DocumentOpener::openWith(document, desktopEntry.string()));
            EXPECT_EQ(capture.matching("its type is executable").size(), 1u);
        }
        fs::remove(copy);
    }
    // One wait covers the whole table: only refused cases call openWith, and received is never
    // removed in between, so a single launch would show here.
    EXPECT_FALSE(VelmorTest::waitUntil([&] { return fs::exists(received); }, std::chrono::milliseconds(300)));
}

} // namespace
