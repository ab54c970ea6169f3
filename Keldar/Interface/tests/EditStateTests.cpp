/*
 * Tests the loading, clearing and failure paths of EditState on real files in a temporary folder.
 * Most tests first plant a file, usually with writeStateFile, which goes through LocalStorage and
 * not through EditState, and then construct an EditState, whose constructor loads whatever is at
 * the path. The fixture installs the key list and the server first, because writing and reading
 * both depend on them. Failed loads and saves don't throw: they show as captured log lines and as
 * the record still held in memory.
 */
#include "Keldar/Interface/EditState.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Serialization.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/optional.hpp>
#include <gtest/gtest.h>

using VelmorTest::CoreLogCapture;
using VelmorTest::TempDir;
using VelmorTest::TestApplication;

namespace {

// Only names the path and creates nothing, so a test can start without a file.
boost::filesystem::path statePath(const TempDir& dir)
{
    return dir / ("EditState" + Serialization::ARCHIVE_EXTENSION);
}

// A state file as another run of the program would have left it.
void writeStateFile(const boost::filesystem::path& path, const boost::optional<EditState::EditingInLibrary>& state)
{
    const OutputStreamPtr stream
        = LocalStorage().openWrite(path, Zyr::Crypto::NodeState, path, LocalStorage::Truncate);
    // Declared after the stream, so it is destroyed first and can still write its ending while the
    // stream is open.
    boost::archive::text_oarchive archive(stream->get());
    // The optional itself is archived, so the file also records whether there is an edit at all.
    // Callers pass a bare edit, which converts to a filled optional.
    archive << state;
}

// Either id may be null; the validity test depends on such half-filled edits being written and
// read back.
EditState::EditingInLibrary edit(NodeIDPtr node, NodeIDPtr saveLocation)
{
    return EditState::EditingInLibrary{std::move(node), std::move(saveLocation)};
}

// Returns bare names in whatever order the directory gives them. The callers expect no entry or
// exactly one, so nothing is sorted.
std::vector<boost::filesystem::path> filesIn(const boost::filesystem::path& folder)
{
    std::vector<boost::filesystem::path> files;
    for (const auto& entry : boost::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename());
    }
    return files;
}

// Node-state files are encrypted: a current server whose policy asks for
// it, and a key list with its keys loaded.
class EditStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication::instance().setKeyList(keyList);
        TestApplication::instance().setServer(VelmorTest::FakeServer::withDeviceEncryption(true));
    }
    void TearDown() override
    {
        // The application object is shared by all tests, so both settings are taken back here or
        // they would leak into the next test.
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // A new fixture is built for each test, so a test that unloads the keys doesn't affect the
    // others.
    const boost::shared_ptr<VelmorTest::FakeKeyList> keyList = boost::make_shared<VelmorTest::FakeKeyList>(true);
};

} // namespace

TEST_F(EditStateTest, WithoutAFileItIsEmptyAndWritesNothing)
{
    const TempDir dir;
    CoreLogCapture log;
    const EditState state(statePath(dir));
    EXPECT_FALSE(state.getEditingInLibrary());
    EXPECT_TRUE(filesIn(dir.path()).empty());
    // A missing file is an ordinary first start, not a failure, so nothing may be logged.
    EXPECT_TRUE(log.onChannel("EditState").empty());
}

TEST_F(EditStateTest, ClearedStateLoadsBackEmpty)
{
    const TempDir dir;
    const auto path = dir / "store" / "server" / ("EditState" + Serialization::ARCHIVE_EXTENSION);
    // Nothing has created the two folders above the file; opening it for writing has to make them.
    writeStateFile(path, edit(NodeID::makeChannelNodeID(5), NodeID::makeLibraryNodeID(6)));
    EditState state(path);
    // Without a loaded edit to begin with, the checks after clear() would pass even if it did
    // nothing.
    ASSERT_TRUE(state.getEditingInLibrary());

    CoreLogCapture log;
    state.clear();
    EXPECT_FALSE(state.getEditingInLibrary());
    // A second EditState reads the file again, which shows that clear() reached the disk and not
    // just the memory.
    EXPECT_FALSE(EditState(path).getEditingInLibrary());
    EXPECT_TRUE(log.onChannel("EditState").empty());
    // A Boost text archive starts with this signature, so finding it in the raw bytes would mean
    // the file was stored unencrypted.
    EXPECT_EQ(VelmorTest::readFile(path).find("serialization::archive"), std::string::npos);
    // Replaced whole: no temporary file stays beside it.
    EXPECT_EQ(filesIn(path.parent_path()), std::vector<boost::filesystem::path>{path.filename()});
}

TEST_F(EditStateTest, ClearMakesAMissingFolder)
{
    const TempDir dir;
    const auto path = dir / "not" / "yet" / "EditState.txt";
    EditState state(path);
    state.clear();
    ASSERT_TRUE(boost::filesystem::is_regular_file(path));
    EXPECT_FALSE(EditState(path).getEditingInLibrary());
}

TEST_F(EditStateTest, ARememberedEditComesBackWithBothIds)
{
    const TempDir dir;
    writeStateFile(statePath(dir), edit(NodeID::makeChannelNodeID(41), NodeID::makeLibraryNodeID(7)));
    const auto remembered = EditState(statePath(dir)).getEditingInLibrary();
    ASSERT_TRUE(remembered);
    ASSERT_TRUE(remembered->node && remembered->saveLocation);
    EXPECT_EQ(*remembered->node, *NodeID::makeChannelNodeID(41));
    EXPECT_EQ(*remembered->saveLocation, *NodeID::makeLibraryNodeID(7));
    // Only presence is checked; these nodes exist nowhere.
    EXPECT_TRUE(remembered->valid());
}

TEST_F(EditStateTest, AnEditWithAMissingIdIsNotValid)
{
    // With both ids missing only the node is reported: valid() looks at the node first and stops
    // at the first gap, so each case gives exactly one line.
    struct Case {
        EditState::EditingInLibrary edit;
        std::string logged;
    };
    const Case cases[] = {
        {edit(nullptr, nullptr), "Missing node NodeIDPtr(<<empty>>)"},
        {edit(nullptr, NodeID::makeLibraryNodeID(7)), "Missing node NodeIDPtr(<<empty>>)"},
        {edit(NodeID::makeChannelNodeID(41), nullptr), "Missing saveLocation NodeIDPtr(<<empty>>)"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        writeStateFile(statePath(dir), c.edit);
        const auto remembered = EditState(statePath(dir)).getEditingInLibrary();
        ASSERT_TRUE(remembered);
        // Capturing starts after the load, so the single expected line can only come from valid().
        CoreLogCapture log;
        EXPECT_FALSE(remembered->valid());
        const auto lines = log.onChannel("EditingInLibrary");
        ASSERT_EQ(lines.size(), 1u) << c.logged;
        EXPECT_EQ(lines[0].message, c.logged);
        EXPECT_EQ(lines[0].level, "ERROR");
    }
}

TEST_F(EditStateTest, ACorruptFileIsLoggedAndLeavesTheRecordAsItWas)
{
    const TempDir dir;
    const auto path = statePath(dir);
    // The signature of a text archive, preceded by its length of 22 characters, with nothing after
    // it: an archive that breaks off at the start.
    VelmorTest::writeFile(path, "22 serialization::archive");
    {
        CoreLogCapture log;
        const EditState state(path);
        EXPECT_FALSE(state.getEditingInLibrary());
        const auto lines = log.matching("Couldn't load EditState from " + path.string());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].channel, "EditState");
        EXPECT_EQ(lines[0].level, "ERROR");
    }

    writeStateFile(path, edit(NodeID::makeChannelNodeID(41), NodeID::makeLibraryNodeID(7)));
    EditState state(path);
    ASSERT_TRUE(state.getEditingInLibrary());
    VelmorTest::writeFile(path, "not an archive");
    CoreLogCapture log;
    // Loading again over a good record must not drop it before a new one has been read in full.
    state.load();
    EXPECT_EQ(log.matching("Couldn't load EditState from").size(), 1u);
    EXPECT_TRUE(state.getEditingInLibrary());
}

TEST_F(EditStateTest, AFailedSaveKeepsWhatWasThere)
{
    const TempDir dir;
    // The state path is taken by a folder with content, so the final move
    // fails after the archive was written.
    const auto path = statePath(dir);
    boost::filesystem::create_directory(path);
    VelmorTest::writeFile(path / "keep", "x");
    // Constructed before the capture starts, so anything logged while loading from a folder is not
    // mistaken for the failed save.
    EditState state(path);
    CoreLogCapture log;
    state.clear();
    const auto lines = log.matching("Couldn't save EditState to " + path.string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "EditState");
    EXPECT_EQ(VelmorTest::readFile(path / "keep"), "x");
    // The folder is the only entry left, so the temporary file of the failed save was removed as
    // well.
    EXPECT_EQ(filesIn(dir.path()), std::vector<boost::filesystem::path>{path.filename()});
}

TEST_F(EditStateTest, AFileThatCannotBeDecryptedIsLogged)
{
    const TempDir dir;
    writeStateFile(statePath(dir), edit(NodeID::makeChannelNodeID(41), NodeID::makeLibraryNodeID(7)));
    // The keys go only after the file is written, since writing it encrypted needs them too.
    keyList->setLoaded(false);
    CoreLogCapture log;
    const EditState state(statePath(dir));
    EXPECT_FALSE(state.getEditingInLibrary());
    EXPECT_EQ(log.matching("Couldn't load EditState from " + statePath(dir).string()).size(), 1u);
}
