// The clipboard on a real X server: another program (xclip) reads what the
// helper wrote and takes the clipboard over.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/tests/AnyDocumentSource.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

TEST(ClipboardHelperOSXOnX11, AnotherProgramReadsTheNodeTypeAndItsOwnContentEndsOurs)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer, beside the whole suite, the wait for the
    // reading program's selection request can miss it and never end; alone
    // it passes. Skipped there until that wait is bounded.
    GTEST_SKIP() << "the selection-request wait can hang in the sanitizer build under load";
#endif
    VelmorTest::XvfbServer server;
    ASSERT_TRUE(server.running());
    VelmorTest::qtApplicationOn("xcb");
    VelmorTest::AnyDocumentSource documents;

    ClipboardHelperOSX helper(std::make_shared<ClipboardPasteboard>());
    helper.set({documents.document(3)}, true, true, ClipboardActionStyle::Cut);
    const auto targets = VelmorTest::runWhilePumping({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
    ASSERT_TRUE(targets);
    EXPECT_NE(targets->find(NodeItemPasteboardFormat::kMimeType), std::string::npos) << *targets;
    const auto value = VelmorTest::runWhilePumping(
        {"xclip", "-selection", "clipboard", "-o", "-t", NodeItemPasteboardFormat::kMimeType});
    ASSERT_TRUE(value);
    const auto entries = NodeItemPasteboardFormat::decode(*value);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id->toString(), "ChannelNode-3");
    EXPECT_TRUE(entries[0].cut);

    // Another program takes the clipboard and serves one request, ours.
    const char* const argv[] = {"sh", "-c", "printf other | xclip -selection clipboard -i -quiet -loops 1", nullptr};
    pid_t other = -1;
    ASSERT_EQ(::posix_spawnp(&other, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return !helper.hasNodes(); }, std::chrono::seconds(20)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("other"));
    int status = 0;
    if (::waitpid(other, &status, WNOHANG) == 0) {
        ::kill(other, SIGKILL);
        ::waitpid(other, &status, 0);
    }
    VelmorTest::endQtApplication();
}

} // namespace
