/*
 * Exercises AnnotationSpecifier on real files in a temporary folder, covering both forms, separate
 * file and notebook element, and specifiers without a format. The fixture installs the key list
 * and policy before each test, because notebook pages are stored under the BinaryData key type,
 * while separate files are written as plain bytes. Where a failure is logged rather than thrown, a
 * log capture checks the message, so changing those log texts breaks tests here.
 */
#include "Keldar/Data/Annotation/AnnotationSpecifier.h"

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/XML/NotebookHTML.h"
#include "Keldar/Data/XML/tests/NotebookPages.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

using namespace VelmorTest;
namespace fs = boost::filesystem;

namespace {

NodeIDPtr localFile(std::int64_t id)
{
    return boost::make_shared<NodeIDConcreteType<NodeIDTypes::LocalFile_type>>(id);
}

std::string notebookWith(const std::string& annotationText)
{
    // The script id has to match NOTEBOOK_QUERY, or the query finds no element and the cases that
    // expect bytes fail.
    return "<html><head><meta name=\"notebook-annotation-version\" content=\"2\"></head><body><p>n</p>"
           "<script id=\"velmorlabs-notebook-annotations\" type=\"text/template\">" +
           annotationText + "</script></body></html>";
}

class AnnotationSpecifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showNotebookDebugLines();
        installKeyList();
        useServerPolicy(true, true);
    }

    // The identity is 7 whatever the path; withFormat false gives a specifier that names a place
    // but has no format.
    AnnotationSpecifier separate(const fs::path& path, bool withFormat = true)
    {
        return AnnotationSpecifier(localFile(7), path,
                                   withFormat ? boost::make_optional(AnnotationSpecifier::SeparateFile) : boost::none);
    }

    TempDir dir;
};

} // namespace

TEST_F(AnnotationSpecifierTest, ABareSpecifierHasNothing)
{
    AnnotationSpecifier bare(localFile(7));
    EXPECT_FALSE(bare.hasAnnotations());
    EXPECT_FALSE(bare.getAnnotationPath());
    EXPECT_FALSE(bare.loadAnnotations());
    EXPECT_FALSE(bare.lastModifiedTime());
    // With no path there is nothing to remove, so this must simply return; an exception would fail
    // the test.
    bare.clearAnnotations();
    EXPECT_EQ("LocalFile-7", bare.getNodeID()->toString());
}

TEST_F(AnnotationSpecifierTest, ASeparateFileIsLoadedWhole)
{
    const fs::path path = dir / "LocalFile-7.annotation";
    // An empty file must load as a set, empty value, which differs from the unset value given for
    // a missing file.
    writeFile(path, "");
    AnnotationSpecifier empty = separate(path);
    EXPECT_TRUE(empty.hasAnnotations());
    EXPECT_EQ(boost::make_optional(Annotation::Data()), empty.loadAnnotations());

    // 10000 bytes make two full 4096-byte chunks and a short one of 1808, covering both the chunk
    // boundary and the final partial read. The pattern repeats every 251 bytes, which does not
    // divide 4096: the second chunk starts with value 80, not 0, so a repeated or dropped chunk
    // would show.
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    writeFile(path, bytes);
    EXPECT_EQ(boost::make_optional(Annotation::Data(bytes.begin(), bytes.end())), separate(path).loadAnnotations());

    // Never encrypted, whatever the policy: the bytes on disk are the bytes.
    EXPECT_EQ(bytes, readFile(path));

    separate(path).clearAnnotations();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(separate(path).loadAnnotations());
}

TEST_F(AnnotationSpecifierTest, AFileThatCannotBeLoadedGivesNothing)
{
    const fs::path path = dir / "LocalFile-7.annotation";
    // A folder at the path passes the existence check, so loading gets beyond its early return and
    // fails while reading, which is the logged case wanted here.
    fs::create_directories(path);
    CoreLogCapture log;
    EXPECT_FALSE(separate(path).loadAnnotations());
    const auto errors = log.matching("Exception loading annotations");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("AnnotationSpecifier", errors[0].channel);
}

TEST_F(AnnotationSpecifierTest, APathWithoutFormatNeverHasAnnotations)
{
    const fs::path path = dir / "LocalFile-7.annotation";
    AnnotationSpecifier unformatted = separate(path, false);
    // Written after the specifier was made: the file's appearance must not give it a format.
    writeFile(path, "written later");
    EXPECT_FALSE(unformatted.hasAnnotations());
    EXPECT_FALSE(unformatted.loadAnnotations());
    EXPECT_EQ(boost::make_optional(path), unformatted.getAnnotationPath());
    unformatted.clearAnnotations();
    EXPECT_TRUE(fs::exists(path));

    CoreLogCapture log;
    const fs::path target = dir / "copy" / "LocalFile-8.annotation";
    AnnotationSpecifier::copyAnnotationFile(unformatted, AnnotationSpecifier(localFile(8), target, boost::none));
    EXPECT_FALSE(fs::exists(target));
    // The source identity appears twice because the message uses its first argument twice.
    const auto warnings = log.matching("Couldn't copy annotations from NodeID type NodeIDPtr(LocalFile-7) to type "
                                       "NodeIDPtr(LocalFile-8): no format specified on NodeIDPtr(LocalFile-7)");
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("WARN", warnings[0].level);
}

TEST_F(AnnotationSpecifierTest, CopiesASeparateFileWithoutOverwriting)
{
    const fs::path source = dir / "LocalFile-7.annotation";
    // Neither folder above the target exists yet, so the copy has to create both.
    const fs::path target = dir / "backup" / "nested" / "AnnotationBackup-1.annotation";
    writeFile(source, "marks");
    const AnnotationSpecifier to(localFile(8), target, boost::none);
    {
        CoreLogCapture log;
        AnnotationSpecifier::copyAnnotationFile(separate(source), to);
        EXPECT_EQ(1u, log.matching("Copied " + source.string() + " to " + target.string()).size());
    }
    EXPECT_EQ("marks", readFile(target));
    EXPECT_EQ("marks", readFile(source));

    // The source now differs from the target, so a silent overwrite would show up as "newer
    // marks".
    writeFile(source, "newer marks");
    EXPECT_THROW(AnnotationSpecifier::copyAnnotationFile(separate(source), to), fs::filesystem_error);
    EXPECT_EQ("marks", readFile(target));

    CoreLogCapture log;
    // The target still exists, but the missing source is noticed before any copying, so this warns
    // instead of throwing.
    AnnotationSpecifier::copyAnnotationFile(separate(dir / "missing.annotation"), to);
    EXPECT_EQ(1u, log.matching("Couldn't copy annotations from " + (dir / "missing.annotation").string()).size());
}

TEST_F(AnnotationSpecifierTest, LastModifiedTimeIsTheFilesTimeInLocalTime)
{
    // In POSIX zone notation the offset counts westward, so JST-9 is nine hours ahead of UTC:
    // 22:13:20 becomes 07:13:20 on the next day.
    ScopedTimeZone zone("JST-9");
    const fs::path path = dir / "LocalFile-7.annotation";
    writeFile(path, "x");
    fs::last_write_time(path, 1700000000); // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(boost::posix_time::time_from_string("2023-11-15 07:13:20"), separate(path).lastModifiedTime());
    EXPECT_FALSE(separate(path, false).lastModifiedTime());

    const fs::path notebook = dir / "nb.note.html";
    // The element needs real content, here the bytes 1, 2 and 3, because lastModifiedTime is unset
    // for a notebook without annotations.
    writeStoredFile(notebook, notebookWith("AQID"), Zyr::Crypto::KeyType::BinaryData);
    // Set after the page is written, since writing would replace the time.
    fs::last_write_time(notebook, 1600000000); // 2020-09-13 12:26:40 UTC
    AnnotationSpecifier embedded(localFile(7), notebook, AnnotationSpecifier::EmbeddedInNotebook);
    EXPECT_EQ(boost::posix_time::time_from_string("2020-09-13 21:26:40"), embedded.lastModifiedTime());
}

TEST_F(AnnotationSpecifierTest, ANotebooksAnnotationsAreItsAnnotationElement)
{
    const fs::path notebook = dir / "nb.note.html";
    struct Case {
        std::string page;
        bool has;
        boost::optional<Annotation::Data> loaded;
    };
    // The first text decodes to bytes that include a zero and a value above 127, so handling them
    // as a C string would fail. An empty element loads as unset while "====" loads as set and
    // empty, yet hasAnnotations is false for both.
    const Case cases[] = {
        {notebookWith("EP8AQQ=="), true, Annotation::Data{0x10, 0xFF, 0x00, 0x41}},
        {notebookWith(""), false, boost::none},
        {"<html><head></head><body><p>n</p></body></html>", false, boost::none},
        // Text that decodes to no bytes: there, but empty.
        {notebookWith("===="), false, Annotation::Data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        writeStoredFile(notebook, c.page, Zyr::Crypto::KeyType::BinaryData);
        AnnotationSpecifier embedded(localFile(7), notebook, AnnotationSpecifier::EmbeddedInNotebook);
        EXPECT_EQ(c.has, embedded.hasAnnotations());
        EXPECT_EQ(c.loaded, embedded.loadAnnotations());

        // Copies carry the same place and form.
        AnnotationSpecifier copy(embedded);
        EXPECT_EQ(c.loaded, copy.loadAnnotations());

        // Compares the file as stored, so even a rewrite that kept the page's content but changed
        // its stored bytes would be noticed.
        const std::string before = readFile(notebook);
        embedded.clearAnnotations();
        EXPECT_EQ(before, readFile(notebook));
    }
}
