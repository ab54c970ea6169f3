// The names under which one message's attachments are written: each one
// safe path component, distinct within the message, stable when the rule
// runs again.

#include "Pontrel/Managers/AttachmentNames.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "TestSupport/FilesUnder.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/fstream.hpp>
#include <gtest/gtest.h>

#include <iterator>

#include <string>
#include <vector>

namespace {

// Names that are already safe claim themselves first, then changed and repeated ones take the
// lowest free number from 2. In "scan.jpg, scan.jpg, scan (2).jpg" the repeat skips to 3 because
// the third name owns 2. The limit of 255 bytes includes the number: 251 letters plus the 4 bytes
// of " (2)", or 247 plus 4 plus the 4 of ".txt". A stem of 300 letters loses its extension in the
// cut.
TEST(AttachmentNames, EachNameIsOneSafeComponentAndRepeatsAreNumberedInOrder)
{
    const std::string longStem(300, 'n');
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        {"ordinary names stay", {"summary.pdf", "data.csv", "Re: figures.msg"}, {"summary.pdf", "data.csv", "Re_ figures.msg"}},
        {"separators and parents", {"../../.profile", "a/b\\c", "..", ".", ""}, {".._.._.profile", "a_b\\c", "_", "_ (2)", "_ (3)"}},
        {"repeats", {"scan.jpg", "scan.jpg", "scan.jpg"}, {"scan.jpg", "scan (2).jpg", "scan (3).jpg"}},
        {"a later name is kept for its own attachment",
         {"scan.jpg", "scan.jpg", "scan (2).jpg"},
         {"scan.jpg", "scan (3).jpg", "scan (2).jpg"}},
        {"a name already safe keeps it before a changed one",
         {"..", "_", "a:b", "a_b"},
         {"_ (2)", "_", "a_b (2)", "a_b"}},
        {"no extension, leading dot", {".bashrc", ".bashrc", "README", "README"}, {".bashrc", ".bashrc (2)", "README", "README (2)"}},
        {"control characters", {std::string("a\0b", 3), "tab\there"}, {"a_b", "tab_here"}},
        {"the page's own name is never an attachment's",
         {"__index.html", "report.pdf", "__index.html", "__index (2).html"},
         {"__index (3).html", "report.pdf", "__index (4).html", "__index (2).html"}},
        {"cut to 255 bytes, numbered within them",
         {longStem + ".txt", longStem + ".txt", std::string(248, 'm') + ".txt", std::string(248, 'm') + ".txt"},
         {std::string(255, 'n'), std::string(251, 'n') + " (2)", std::string(248, 'm') + ".txt",
          std::string(247, 'm') + " (2).txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto names = Pontrel::AttachmentNames::uniqueFileNames(c.names);
        EXPECT_EQ(names, c.expected);
        // Running the rule on its own answer must change nothing, so names that went through it
        // once can go through it again without being renumbered.
        EXPECT_EQ(Pontrel::AttachmentNames::uniqueFileNames(names), names);
    }
}

} // namespace

// A message with thousands of attachments of one name (a fuzzed input of
// 8 KB took 14 s when each repeat counted up from 2 again).
TEST(AttachmentNames, ManyRepeatsOfOneNameAreNumberedInTurn)
{
    const std::vector<std::string> names(4000, "scan.jpg");
    const std::vector<std::string> result = Pontrel::AttachmentNames::uniqueFileNames(names);
    ASSERT_EQ(result.size(), names.size());
    EXPECT_EQ(result[0], "scan.jpg");
    for (std::size_t i = 1; i < result.size(); ++i) {
        // The first repeat, at index 1, is "scan (2).jpg", so the number is the index plus one.
        // The assertion stops at the first wrong name instead of reporting thousands.
        ASSERT_EQ(result[i], "scan (" + std::to_string(i + 1) + ").jpg") << i;
    }
}

// The files written into a real folder: only one safe name directly inside
// it, never the page's, and a file already there is left as it is.
TEST(AttachmentNames, AnAttachmentFileIsWrittenOnlyDirectlyInsideItsFolderAndNeverOverThePage)
{
    VelmorTest::TempDir scratch;
    // The folder sits one level below the scratch directory, so a file written through
    // "../escape.txt" would still land where the listing at the end finds it.
    const boost::filesystem::path inside = scratch / "expansion";
    boost::filesystem::create_directories(inside);
    const auto files = std::make_shared<Halvik::FilesystemIOS>();
    const auto folder = std::make_shared<Halvik::FilePath>(inside.string(), files);
    // Builds the callback that supplies an attachment's bytes. The callback holds its own copy of
    // the text, so it doesn't depend on the argument's lifetime.
    const auto read = [](const std::string& text) {
        return [text] { return std::make_shared<Halvik::BytesIOS>(Halvik::ByteArray(text.begin(), text.end())); };
    };
    auto contents = [](const boost::filesystem::path& path) {
        boost::filesystem::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The temporary stream is closed at the end of this statement, so the page is on disk before
    // the first attempt to write over it.
    boost::filesystem::ofstream(inside / Pontrel::AttachmentNames::pageFileName) << "the page";

    // Each of these is a name uniqueFileNames would have changed. writeAttachmentFile doesn't
    // repair such a name but refuses it with BaseError, so callers have to pass names that already
    // follow the rule.
    for (const std::string& name : {std::string("__index.html"), std::string("../escape.txt"), std::string("a/b.txt"),
                                   std::string(".."), std::string("."), std::string(""), std::string("tab\there")}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Pontrel::AttachmentNames::writeAttachmentFile(folder, name, read("attached")), Halvik::BaseError);
    }
    EXPECT_EQ(contents(inside / "__index.html"), "the page");

    // Only the exact page name is reserved; a numbered variant of it is an ordinary attachment
    // name.
    const auto written = Pontrel::AttachmentNames::writeAttachmentFile(folder, "__index (2).html", read("attached"));
    EXPECT_EQ(written->path(), (inside / "__index (2).html").string());
    EXPECT_EQ(contents(inside / "__index (2).html"), "attached");
    // The file is there: it is not read or written again.
    Pontrel::AttachmentNames::writeAttachmentFile(folder, "__index (2).html", []() -> Halvik::BytesPtr {
        // Throwing makes any call of the reader fail the test, which shows that the existing file
        // is found before the bytes are asked for.
        throw Halvik::BaseError(std::string("read again"));
    });
    EXPECT_EQ(contents(inside / "__index (2).html"), "attached");
    // Lists everything under the scratch directory, not just the folder, so the refused names are
    // shown to have left no file in either place.
    EXPECT_EQ(VelmorTest::filesUnder(scratch.path()),
              (std::vector<std::string>{(inside / "__index (2).html").string(), (inside / "__index.html").string()}));
}
