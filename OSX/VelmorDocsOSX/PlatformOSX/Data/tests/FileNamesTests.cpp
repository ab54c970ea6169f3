#include "OSX/VelmorDocsOSX/PlatformOSX/Data/FileNames.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StringHash64.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

using VelmorTest::writeFile;
namespace fs = boost::filesystem;

namespace {

// Every test runs in its own process, so the shared MIME database is read
// from this test database on first use.
class FileNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "share" / "mime");
        writeFile(dir / "share" / "mime" / "globs2",
                  "50:application/pdf:*.pdf\n"
                  "50:application/x-velmor-test:*.vtest\n"
                  "50:application/x-velmor-test:*.vt\n");
        ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    }

    static NodePtr node(const std::string& title, const std::string& channelPath,
                        const std::string& contentType = {}, long long id = 7)
    {
        auto n = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(id), title);
        n->setNodeType(Node::NODE_TYPE_FILE);
        n->setChannelPath(channelPath);
        n->setContentType(contentType);
        return n;
    }

    VelmorTest::TempDir dir;
};

TEST_F(FileNamesTest, TheExtensionOfAChannelPath)
{
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/Docs/Annual report.pdf", "pdf"},
        {"/Docs/archive.tar.gz", "gz"},
        {"C:\\Docs\\Letter.DOCX", "DOCX"},
        {"/Docs/.profile", ""},   // a dot that starts the name
        {"/Docs/name.", ""},      // a dot at the end
        {"/Docs.d/name", ""},     // a dot in a folder name
        {"ab.pdf", "pdf"},        // no separator: two characters before the dot
        {"a.pdf", ""},            // no separator: one character is not enough
        {".pdf", ""},
        {"no extension", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNames::extractExtensionFromChannelPath(c.path), c.extension) << c.path;
    }
}

TEST_F(FileNamesTest, TitlesBecomeOneSafePathComponent)
{
    const struct {
        std::string title;
        std::string name;
    } cases[] = {
        {"Plan/Budget", "Plan_Budget"},
        {"Time: 10:30", "Time_ 10_30"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"tab\tand\nnewline\x7f", "tab_and_newline_"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"../x", ".._x"},
        {"...", "..."},
        {"Überblick – 2024 €", "Überblick – 2024 €"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNames::makeSafeFileName(c.title), c.name) << c.title;
    }
}

TEST_F(FileNamesTest, LongNamesAreCutTo255BytesOnACharacterBoundary)
{
    EXPECT_EQ(FileNames::makeSafeFileName(std::string(300, 'a')), std::string(255, 'a'));
    // "é" is two bytes and "€" three: the cut never splits them.
    EXPECT_EQ(FileNames::makeSafeFileName(std::string(254, 'a') + "é"), std::string(254, 'a'));
    EXPECT_EQ(FileNames::makeSafeFileName(std::string(253, 'a') + "€"), std::string(253, 'a'));
    EXPECT_EQ(FileNames::makeSafeFileName(std::string(252, 'a') + "€"), std::string(252, 'a') + "€");
}

TEST_F(FileNamesTest, TheFileNameOfANode)
{
    const struct {
        NodePtr node;
        std::string name;
    } cases[] = {
        {node("Plan/Budget", "/Docs/plan.pdf"), "Plan_Budget.pdf"},
        {node("REPORT.PDF", "/Docs/report.pdf"), "REPORT.PDF"},
        {node("", "/Docs/report.pdf"), ".pdf"},
        {node("Scan", "/Docs/scan.000", "application/x-velmor-test"), "Scan.vtest"},
        {node("Scan", "/Docs/scan.000", "application/x-unknown"), "Scan"},
        {node("Scan", "/Docs/.scan", "application/pdf"), "Scan.pdf"},
        {node("Scan", "/Docs/scan.", "application/pdf"), "Scan.pdf"},
        {node("..", "", ""), "_"},
        {node("../../etc/passwd", "", ""), ".._.._etc_passwd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNames::getFileNameForNode(c.node), c.name) << c.node->getTitle();
    }
}

TEST_F(FileNamesTest, ALongTitleIsShortenedBeforeItsExtension)
{
    const std::string name = FileNames::getFileNameForNode(node(std::string(300, 'x'), "/Docs/a.pdf"));
    EXPECT_EQ(name, std::string(251, 'x') + ".pdf");
    const std::string own = FileNames::getFileNameForNode(node(std::string(300, 'x') + ".PDF", "/Docs/a.pdf"));
    EXPECT_EQ(own, std::string(251, 'x') + ".PDF");
}

TEST_F(FileNamesTest, ExtensionsAndContentTypesFromTheTypeDatabase)
{
    EXPECT_EQ(FileNames::getExtensionForContentType("application/x-velmor-test"), "vtest");
    EXPECT_EQ(FileNames::getExtensionForContentType("application/x-unknown"), "");
    EXPECT_EQ(FileNames::getExtensionForContentType(""), "");
    EXPECT_EQ(FileNames::getExtensionForNode(node("a", "/x/a.000", "application/pdf")), ".pdf");
    EXPECT_EQ(FileNames::getExtensionForNode(node("a", "/x/a.Doc", "application/pdf")), ".Doc");
    EXPECT_EQ(FileNames::getExtensionForNode(node("a", "/x/a", "")), "");

    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(Node::contentTypeForFilename((dir / "Report.VT").string()), "application/x-velmor-test");
    EXPECT_EQ(Node::contentTypeForFilename("/nowhere/file.unknown"), "");
    fs::create_directories(dir / "folder.pdf");
    EXPECT_EQ(Node::contentTypeForFilename((dir / "folder.pdf").string()), "");
    EXPECT_TRUE(capture.onChannel("Node").empty());
}

TEST_F(FileNamesTest, TheParentFolderIsNamedByTheHashOfTheChannelParent)
{
    auto first = node("a", "/x/a.pdf", "", 1);
    auto second = node("b", "/x/b.pdf", "", 2);
    first->setChannelParent(4711);
    second->setChannelParent(4711);
    auto orphan = node("c", "/x/c.pdf", "", -12);

    EXPECT_EQ(FileNames::getParentHashForNode(first), std::to_string(stringHash64("4711")));
    EXPECT_EQ(FileNames::getParentHashForNode(first), FileNames::getParentHashForNode(second));
    EXPECT_EQ(FileNames::getParentHashForNode(orphan), std::to_string(stringHash64("-12")));

    const fs::path folder = "/srv/edit";
    EXPECT_EQ(FileNames::getFileNameForNode(first, folder, true),
              folder / FileNames::getParentHashForNode(first) / "a.pdf");
    EXPECT_EQ(FileNames::getFileNameForNode(first, folder, false), folder / "a.pdf");
}

TEST_F(FileNamesTest, TitlesNeverLeaveTheirFolder)
{
    const fs::path folder = "/srv/edit";
    for (const std::string title : {"..", ".", "a/b", "../x", "../../..", "/etc/passwd", ""}) {
        const fs::path path = FileNames::getFileNameForNode(node(title, "", ""), folder, false);
        EXPECT_EQ(path.parent_path(), folder) << title;
        EXPECT_TRUE(FileNames::isDirectlyInsideFolder(folder, path)) << title;
    }
}

TEST_F(FileNamesTest, OnlyPlainNamesJoinAFolder)
{
    const fs::path folder = "/srv/copies";
    EXPECT_EQ(FileNames::pathInsideFolder(folder, "a.pdf"), folder / "a.pdf");
    EXPECT_EQ(FileNames::pathInsideFolder("/srv/copies/", "a.pdf"), folder / "a.pdf");
    for (const std::string& name : {std::string(".."), std::string("."), std::string(), std::string("a/b"),
                                   std::string("../x"), std::string("/abs"), std::string("a\0b", 3)}) {
        EXPECT_THROW(FileNames::pathInsideFolder(folder, name), FileNames::PathOutsideFolder) << name;
    }
    EXPECT_FALSE(FileNames::isDirectlyInsideFolder(folder, folder / "sub" / "a"));
    EXPECT_FALSE(FileNames::isDirectlyInsideFolder(folder, "/srv/other/a"));
    EXPECT_FALSE(FileNames::isDirectlyInsideFolder(folder, folder / ".."));
}

TEST(StringHash64Test, KnownValuesOfEveryLengthClass)
{
    // Values of the reference library's std::hash<std::string> on x86-64.
    const std::pair<const char*, std::uint64_t> known[] = {
        {"", 11160318154034397263ULL},
        {"a", 2603192927274642682ULL},
        {"abc", 4220206313085259313ULL},
        {"0123456789abcdef", 692747204941329175ULL},
        {"0123456789abcdef0", 5496319037578566379ULL},
        {"Channel-12345678901234567890123", 5677702198460970416ULL},
        {"ChannelNode-123456789012345678901234567890123456789012345678901", 15710122863954283643ULL},
        {"The quick brown fox jumps over the lazy dog, then again and again and again and again.",
         7491948474639586810ULL},
    };
    for (const auto& [text, hash] : known) {
        EXPECT_EQ(stringHash64(text), hash) << '"' << text << '"';
    }
}

TEST(StringHash64Test, EveryLengthClassIsStableAndSpreads)
{
    // Lengths 0 to 200 cover the four length classes and the chunk loop.
    std::string text;
    std::set<std::uint64_t> seen;
    for (int length = 0; length <= 200; ++length) {
        EXPECT_EQ(stringHash64(text), stringHash64(std::string(text)));
        seen.insert(stringHash64(text));
        text.push_back(static_cast<char>('0' + length % 10));
    }
    EXPECT_EQ(seen.size(), 201U);
}

} // namespace
