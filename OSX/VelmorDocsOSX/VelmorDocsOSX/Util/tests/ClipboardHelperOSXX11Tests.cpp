// The clipboard on a real X server: another program (xclip) reads what the
// helper wrote, the plain copy behind a file URL among it, and takes the
// clipboard over. Every wait is bounded; each program is ended by its own
// process id.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

class ClipboardHelperOSXOnX11 : public NodeItemStoreTest {
protected:
    ClipboardHelperOSXOnX11()
    {
        if (display.running()) {
            qtApplicationOn("xcb");
        }
    }
    ~ClipboardHelperOSXOnX11() override
    {
        // The application's connection goes before the server does.
        endQtApplication();
    }

    static std::optional<std::string> read(const char* target)
    {
        return runWhilePumping({"xclip", "-selection", "clipboard", "-o", "-t", target});
    }

    XvfbServer display;
};

TEST_F(ClipboardHelperOSXOnX11, AnotherProgramReadsOnlyWhatEachPolicyAllowsAndItsOwnContentEndsOurs)
{
    ASSERT_TRUE(display.running());
    ASSERT_NO_FATAL_FAILURE(startStore());
    const std::string allowedText = "Shared agenda for Monday.";
    const NodePtr allowed = document(901, "Agenda.txt", std::nullopt, allowedText, Open, "text/plain");
    const NodePtr forbidden = document(902, "Salaries.txt", std::nullopt, "Confidential figures.", Closed, "text/plain");
    ASSERT_NO_FATAL_FAILURE(download(allowed));
    ASSERT_NO_FATAL_FAILURE(download(forbidden));
    const std::set<std::string> before = nonsecureEntries();
    const auto clipboard = std::make_shared<ClipboardPasteboard>();
    ClipboardHelperOSX helper(clipboard);

    helper.set({allowed, forbidden}, true, true, ClipboardActionStyle::Copy);
    const auto targets = read("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_NE(targets->find(NodeItemPasteboardFormat::kMimeType), std::string::npos) << *targets;
    EXPECT_NE(targets->find("text/uri-list"), std::string::npos) << *targets;
    const auto nodes = read(NodeItemPasteboardFormat::kMimeType);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(NodeItemPasteboardFormat::decode(*nodes).size(), 2u);
    const auto uris = read("text/uri-list");
    ASSERT_TRUE(uris);
    const QList<QByteArray> lines = QByteArray::fromStdString(*uris).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << *uris;
    const fs::path copy = QUrl::fromEncoded(lines[0].trimmed()).toLocalFile().toStdString();
    EXPECT_EQ(copy.filename(), "Agenda.txt");
    EXPECT_EQ(readFile(copy), allowedText);

    // New content of ours: the earlier data, and its copy, go.
    helper.set({forbidden}, true, true, ClipboardActionStyle::Copy);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(nonsecureEntries(), before);
    const auto forbiddenTargets = read("TARGETS");
    ASSERT_TRUE(forbiddenTargets);
    EXPECT_NE(forbiddenTargets->find(NodeItemPasteboardFormat::kMimeType), std::string::npos) << *forbiddenTargets;
    EXPECT_EQ(forbiddenTargets->find("text/uri-list"), std::string::npos) << *forbiddenTargets;

    // Another program takes the clipboard and serves one request, ours.
    helper.set({allowed}, true, true, ClipboardActionStyle::Copy);
    ASSERT_EQ(clipboard->mimeData()->urls().size(), 1);
    ASSERT_NE(nonsecureEntries(), before);
    RunningProgram other({"xclip", "-selection", "clipboard", "-i", "-quiet", "-loops", "1"}, "other");
    ASSERT_TRUE(other.started());
    EXPECT_TRUE(pumpQtUntil([&] { return !helper.hasNodes(); }, std::chrono::seconds(20)));
    EXPECT_EQ(nonsecureEntries(), before) << "our data, and its copy, went with the clipboard";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("other"));
    EXPECT_TRUE(other.exitedWithin(std::chrono::seconds(20)));
}

} // namespace
