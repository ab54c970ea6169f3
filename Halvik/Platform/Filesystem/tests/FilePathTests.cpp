#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"

#include <gtest/gtest.h>

using namespace Halvik;

namespace {

FilesystemPtr service()
{
    static FilesystemPtr fs = std::make_shared<FilesystemIOS>();
    return fs;
}

FilePathPtr path(const std::string& text, FilesystemPtr fs = service())
{
    return std::make_shared<FilePath>(text, std::move(fs));
}

} // namespace

TEST(FilePath, Join)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"dir", "f.txt", "dir/f.txt"},
        {"dir/", "f.txt", "dir/f.txt"},
        {"dir/", "/f.txt", "dir/f.txt"},
        {"dir/", "//f.txt", "dir//f.txt"},
        {"", "b", "/b"},
        {"a", "", "a/"},
        {"a\\", "b", "a\\/b"},
    };
    for (const auto& [base, name, expected] : cases) {
        EXPECT_EQ(path(base)->append(name)->toString(), expected) << base << " + " << name;
        EXPECT_EQ((path(base) / name)->toString(), expected);
    }
}

TEST(FilePath, Segments)
{
    using List = std::vector<std::string>;
    const std::pair<const char*, List> cases[] = {
        {"/a/b/", {"a", "b"}},
        {"a//b", {"a", "", "b"}},
        {"", {""}},
        {"/", {""}},
        {"a\\b/c", {"a", "b", "c"}},
        {"C:\\x\\y.txt", {"C:", "x", "y.txt"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(path(text)->segments(), expected) << text;
    }
}

TEST(FilePath, FileNames)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // path, filename, filenameWithoutExtension
        {"a/b/", "b", "b"},
        {"", "", ""},
        {"x/a.tar.gz", "a.tar.gz", "a.tar"},
        {".profile", ".profile", ""},
        {"x/..", "..", ".."},
        {"x/.", ".", "."},
        {"noext", "noext", "noext"},
    };
    for (const auto& [text, name, stem] : cases) {
        EXPECT_EQ(path(text)->filename(), name) << text;
        EXPECT_EQ(path(text)->filenameWithoutExtension(), stem) << text;
    }
}

TEST(FilePath, StripLastSegment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c", "a/b"}, {"a\\b", "a"}, {"/a", ""}, {"abc", ""}, {"file", ""},
    };
    for (const auto& [text, parent] : cases) {
        EXPECT_EQ(path(text)->stripLastSegment()->toString(), parent) << text;
    }
    for (const char* same : {"a/b/", "", "a\\b\\"}) {
        auto p = path(same);
        EXPECT_EQ(p->stripLastSegment(), p) << "'" << same << "' should give the very same object";
    }
    EXPECT_EQ(path("a\\b\\")->stripLastSegment()->toString(), "a\\b\\");
}

TEST(FilePath, AppendSuffix)
{
    EXPECT_EQ(path("a/b")->appendSuffix(".tmp")->toString(), "a/b.tmp");
    EXPECT_EQ(path("a/b")->appendSuffix("/c")->toString(), "a/b/c");
}

TEST(FilePath, EqualityByTextOnly)
{
    auto other = std::make_shared<FilesystemIOS>();
    EXPECT_EQ(*path("a/b"), *path("a/b", other));
    EXPECT_FALSE(*path("a/b") == *path("a\\b"));
}

TEST(FilePath, DerivedPathsKeepTheService)
{
    auto other = std::make_shared<FilesystemIOS>();
    auto p = path("a/b/c", other);
    EXPECT_EQ(p->append("d")->filesystem(), other);
    EXPECT_EQ(p->appendSuffix("x")->filesystem(), other);
    EXPECT_EQ(p->stripLastSegment()->filesystem(), other);
}
