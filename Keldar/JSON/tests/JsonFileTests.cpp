// Saving, loading and reading JSON files through the storage gateway, on
// real files in a scratch folder.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <stdexcept>

namespace {

using VelmorTest::CoreLogCapture;
using VelmorTest::TempDir;
using VelmorTest::readFile;
using VelmorTest::writeFile;

// With no encryption the tests can write file contents directly and compare the bytes on disk.
constexpr auto kPlain = Zyr::Crypto::Unencrypted;

TEST(JsonSaveLoadTest, SaveThenLoadGivesAnEqualDocument)
{
    TempDir dir;
    // Neither a nor b is created here, so save has to make the missing parent folders.
    const auto path = dir / "a/b/doc.json";
    auto doc = JsonWrapper::make(R"({"s": "caf\u00e9", "n": [1, 2.5, {"x": null}], "o": {"b": false}})");
    doc->save(path, Zyr::Crypto::DeviceConfig);

    auto loaded = JsonWrapper::make();
    EXPECT_TRUE(loaded->load(path, Zyr::Crypto::DeviceConfig));
    // The parsed objects are compared, not their text, so nested null, fractional and non-ASCII
    // values must all survive the round trip.
    EXPECT_EQ(loaded->getRawObjectCopy(), doc->getRawObjectCopy());
    // Key type 6 is always encrypted: the text is on disk only as ciphertext
    // of the same length.
    EXPECT_EQ(LocalStorage().openRead(path, Zyr::Crypto::DeviceConfig)->readToString(), doc->toString());
    EXPECT_EQ(readFile(path).size(), doc->toString().size());
    EXPECT_NE(readFile(path), doc->toString());
}

TEST(JsonSaveLoadTest, SavedFileIsPrivateAndNoTemporaryStays)
{
    TempDir dir;
    const auto path = dir / "sub/doc.json";
    JsonWrapper::make(R"({"a": 1})")->save(path, kPlain);
    JsonWrapper::make(R"({"a": 2})")->save(path, kPlain); // replaces

    // The comparison is exact: any group or other permission bit on the file or its folder fails
    // the test.
    EXPECT_EQ(boost::filesystem::status(path).permissions(), boost::filesystem::owner_read | boost::filesystem::owner_write);
    EXPECT_EQ(boost::filesystem::status(path.parent_path()).permissions(), boost::filesystem::owner_all);
    std::size_t entries = 0;
    // A default-constructed directory_iterator is the end marker. The temporary file is made
    // beside the target, so counting this folder would show a leftover as a second entry.
    for (auto it = boost::filesystem::directory_iterator(path.parent_path()); it != boost::filesystem::directory_iterator(); ++it)
        ++entries;
    EXPECT_EQ(entries, 1u);
    // The value 2 shows that the second save replaced the first document.
    EXPECT_EQ(JsonWrapper::make(readFile(path))->getInt64_t("a"), 2);
}

TEST(JsonSaveLoadTest, FailedSaveLeavesTheTargetAsItWas)
{
    TempDir dir;
    const auto path = dir / "doc.json";
    writeFile(path, "{\"old\": true}");
    boost::filesystem::create_directory(dir / "blocked");
    const auto blockedTarget = dir / "blocked";
    // The target is a non-empty folder: the rename fails.
    writeFile(blockedTarget / "x", "");
    EXPECT_ANY_THROW(JsonWrapper::make(R"({"a": 1})")->save(blockedTarget, kPlain));
    EXPECT_EQ(readFile(path), "{\"old\": true}");
    std::size_t entries = 0;
    for (auto it = boost::filesystem::directory_iterator(dir.path()); it != boost::filesystem::directory_iterator(); ++it)
        ++entries;
    // The two entries are doc.json and the folder blocked. A temporary left by the failed rename
    // would be a third, since it is created beside its target.
    EXPECT_EQ(entries, 2u); // no temporary file left behind
}

TEST(JsonSaveLoadTest, LoadReportsWhenTheDocumentStaysUnchanged)
{
    TempDir dir;
    writeFile(dir / "array.json", "[{\"a\": 1}]\n");
    writeFile(dir / "null.json", "null\n");
    writeFile(dir / "broken.json", "{\"a\": ");
    writeFile(dir / "empty.json", "");
    // missing.json is deliberately not written above. The others hold an array, a null, a
    // truncated object and no bytes at all, so each name reaches the false result by a different
    // kind of content.
    const std::vector<const char*> names{"missing.json", "array.json", "null.json", "broken.json", "empty.json"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto doc = JsonWrapper::make(R"({"kept": 1})");
        // Starting from true means the check below passes only if load really returned false.
        bool loaded = true;
        EXPECT_NO_THROW(loaded = doc->load(dir / name, kPlain));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(doc->getInt64_t("kept"), 1);
    }
}

TEST(JsonFileTest, ReadsOneValueAfterAnother)
{
    TempDir dir;
    writeFile(dir / "lines.json", "{\"n\": 1}\n{\"n\": 2}\n");
    JsonFile file(dir / "lines.json", kPlain);
    EXPECT_EQ(file.readNext()->getInt64_t("n"), 1);
    EXPECT_EQ(file.readNext()->getInt64_t("n"), 2);
    // Only the final newline is left after the second value, and the end of the file is reported
    // as an empty pointer, not as an exception.
    EXPECT_EQ(file.readNext(), nullptr);
}

TEST(JsonFileTest, EachValueTakesOneCharacterAfterIt)
{
    TempDir dir;
    writeFile(dir / "glued.json", "{\"n\": 1}{\"n\": 2}");
    JsonFile glued(dir / "glued.json", kPlain);
    EXPECT_EQ(glued.readNext()->getInt64_t("n"), 1);
    // Its opening brace went with the first: what is left starts with a string.
    EXPECT_THROW(glued.readNext(), std::runtime_error);

    // Here the one character taken after the value is the newline, so the raw bytes start exactly
    // at the stream's position. A header followed directly by its data would lose the first byte.
    writeFile(dir / "header.bin", "{\"size\": 3}\nRAW");
    auto stream = LocalStorage().openRead(dir / "header.bin", kPlain);
    JsonFile header(stream);
    EXPECT_EQ(header.readNext()->getInt64_t("size"), 3);
    std::string rest;
    // The test and the JsonFile share one stream, so reading from it here continues where readNext
    // stopped.
    std::getline(stream->get(), rest);
    EXPECT_EQ(rest, "RAW");
}

TEST(JsonFileTest, EmptyWhitespaceAndNullGiveNothing)
{
    TempDir dir;
    // A null value cannot be told from the end of the input by the result of readNext: both give
    // an empty pointer.
    for (const char* text : {"", "  \n\t", "null"}) {
        writeFile(dir / "f.json", text);
        EXPECT_EQ(JsonFile(dir / "f.json", kPlain).readNext(), nullptr) << '"' << text << '"';
    }
}

TEST(JsonFileTest, ArraysAreReadWithReadArrayOnly)
{
    TempDir dir;
    writeFile(dir / "a.json", "[{\"a\": 1}, 2]\n");
    // Each check opens the file anew, so the refused read does not affect where the next one
    // starts.
    EXPECT_THROW(JsonFile(dir / "a.json", kPlain).readNext(), std::runtime_error);
    // The count of 2 includes the bare number: readArray does not drop elements that are not
    // objects.
    EXPECT_EQ(JsonFile(dir / "a.json", kPlain).readArray().size(), 2u);
    writeFile(dir / "o.json", "{}\n");
    EXPECT_THROW(JsonFile(dir / "o.json", kPlain).readArray(), std::runtime_error);
}

TEST(JsonFileTest, MissingFileLogsOnceThenReadsNothing)
{
    TempDir dir;
    CoreLogCapture log;
    // The constructor reports the failed open and does not throw. The object stays usable, and its
    // reads behave as on an empty file.
    JsonFile file(dir / "none.json", kPlain);
    auto lines = log.onChannel("JsonFile");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_NE(lines[0].message.find("Could not open file for reading at"), std::string::npos);
    EXPECT_EQ(file.readNext(), nullptr);
    EXPECT_TRUE(file.readArray().empty());
    // The count is still 1, so neither read repeated the error.
    EXPECT_EQ(log.onChannel("JsonFile").size(), 1u);
}

} // namespace
