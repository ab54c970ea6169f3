// The link document manager over the real parsers: which parser a text goes
// to, the last action it keeps, Objective reference files read as search
// terms within their limits, and the check of a web link's server host.

#include "Keldar/Server/ExternalLinks/HPTRIMDocumentParser.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Server/ExternalLinks/ObjectiveDocumentParser.h"
#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"
#include "Keldar/Server/ExternalLinks/VelmorDocsLinkParser.h"
#include "Keldar/Server/ExternalLinks/tests/LinkActionDescription.h"

#include "Keldar/ClientConfig.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/Workflow/ConfigStatus.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "Ostrum/ServerAddress.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/weak_ptr.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace VelmorTest;

// Gives each test an empty client configuration, a fixed link host and a folder for reference
// files. The manager is there for tests of the choice between parsers, the Objective parser for
// tests of its own rules.
class LinkDocumentManagerTest : public ApplicationTest {
protected:
    LinkDocumentManagerTest()
    {
        ::setenv(VelmorDocsLinkParser::LINK_HOST_VARIABLE, "links.example.test", 1);
        // Empty, as on a device never set up: a server an earlier test of
        // the process configured is not this test's.
        app.setClientConfig(boost::make_shared<ClientConfig>());
    }

    // The client configuration set up for the address and saved, as on a
    // device in use.
    void configureServer(const std::string& url)
    {
        // The assertion on saving ends this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        app.getClientConfig()->setCurrentServerConfig(ServerConfig::make(ServerAddress::make(url)), true);
        ASSERT_TRUE(app.getClientConfig()->save());
    }

    // Writes the bytes unchanged, so line endings and control characters in the cases reach the
    // parser as given.
    boost::filesystem::path reference(const std::string& name, const std::string& bytes)
    {
        const boost::filesystem::path path = folder / name;
        writeFile(path, bytes);
        return path;
    }

    TempDir folder;
    LinkDocumentManager manager;
    ObjectiveDocumentParser objective;
};

// Lines are trimmed and blank ones dropped, while inner spaces stay: "INV 2 " becomes "INV 2". A
// file without terms still gives a search action, with an empty list, and not a null one.
TEST_F(LinkDocumentManagerTest, ObjectiveReferenceFilesGiveOneTermPerLineAtPageZero)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\tREF-77\r\n\r\nREF-78\n   \nREF-79", "search [REF-77|REF-78|REF-79] page 0"},
        {"INV-1\nINV 2 \r\n\v\f\n", "search [INV-1|INV 2] page 0"},
        {"", "search [] page 0"},
        {"\r\n \n", "search [] page 0"},
        // Only the classic white space is trimmed: a no-break space stays.
        {"\xC2\xA0X-1\n", "search [\xC2\xA0X-1] page 0"},
    };
    int n = 0;
    for (const auto& [bytes, expected] : cases) {
        // The counter gives each case a file of its own, so no case reads what an earlier one
        // wrote.
        const auto path = reference(fmt::format("case{0}.obr", n++), bytes);
        EXPECT_EQ(describeLink(objective.parseLinkDocument(path.string())), expected) << bytes;
    }
}

// The check reads the text and not the disk, as none of these files exist. The extension must end
// the text, in any letter case; a folder named ".obr", a further extension, a trailing slash or a
// "file:" address does not count.
TEST_F(LinkDocumentManagerTest, ObjectiveFilesAreRecognisedByTheirExtensionAlone)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"Links.oBr", true},
        {"/home/a/x.OBR", true},
        {"/home/a.obr/x", false},
        {"links.obr.bak", false},
        {"links.obr.txt", false},
        {"links.ob", false},
        {"linksobr", false},
        {"file:///home/a/x.obr", false},
        {"/home/a/x.obr/", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(objective.canSupportURI(text), accepted) << text;
    }
}

// Goes through the reasons for refusing a file: not a regular file, missing, too many terms, too
// many bytes, or a term that is too long. Cases exactly at a limit stand beside those one step
// over it.
TEST_F(LinkDocumentManagerTest, ObjectiveFilesOutsideTheLimitsOrNotRegularGiveNoAction)
{
    // A folder passes the test by name, so the refusal has to come when it is read.
    boost::filesystem::create_directories(folder / "x.obr");
    EXPECT_FALSE(objective.parseLinkDocument((folder / "x.obr").string()));
    EXPECT_FALSE(objective.parseLinkDocument((folder / "missing.obr").string()));

    std::string many;
    for (std::size_t i = 0; i < ObjectiveDocumentParser::MAX_TERMS; ++i) {
        many += fmt::format("T-{0}\n", i);
    }
    // Exactly MAX_TERMS lines are still accepted, and none of them is lost.
    const auto atLimit = boost::dynamic_pointer_cast<SearchLinkAction>(
        objective.parseLinkDocument(reference("limit.obr", many).string()));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->getTerms().size(), ObjectiveDocumentParser::MAX_TERMS);

    // Capturing starts after the folder and the missing file, so the three warnings expected below
    // belong to the files over a limit.
    CoreLogCapture log;
    // The last line has no line end and still counts, which makes MAX_TERMS + 1 terms.
    EXPECT_FALSE(objective.parseLinkDocument(reference("over.obr", many + "T-last").string()));
    EXPECT_FALSE(objective.parseLinkDocument(reference("big.obr", std::string(2 * 1024 * 1024, 'A')).string()));
    // A term at the length limit is kept; one byte more refuses the file.
    const std::string longest(ObjectiveDocumentParser::MAX_TERM_BYTES, '7');
    EXPECT_TRUE(objective.parseLinkDocument(reference("longest.obr", "T-1\n" + longest).string()));
    EXPECT_FALSE(objective.parseLinkDocument(reference("long.obr", "T-1\n" + longest + "7\n").string()));
    const auto warnings = log.onChannel("ObjectiveDocumentParser");
    ASSERT_EQ(warnings.size(), 3u);
    for (const auto& line : warnings) {
        EXPECT_EQ(line.level, "WARN");
    }
}

// A handed-over reference file is refused by the same limits whichever
// parser reads it: one of 100,000 "URI=" lines used to become a search of
// that many terms.
TEST_F(LinkDocumentManagerTest, TrimReferenceFilesHaveTheLimitsOfObjectiveFiles)
{
    // The limits are taken from the Objective parser on purpose, so the test fails if the two
    // parsers drift apart.
    HPTRIMDocumentParser trim;
    std::string many;
    for (std::size_t i = 0; i < ObjectiveDocumentParser::MAX_TERMS; ++i) {
        many += fmt::format("URI=T-{0}\r\n", i);
    }
    const auto atLimit
        = boost::dynamic_pointer_cast<SearchLinkAction>(trim.parseLinkDocument(reference("limit.tr5", many).string()));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->getTerms().size(), ObjectiveDocumentParser::MAX_TERMS);

    std::string handedOver;
    for (int i = 0; i < 100000; ++i) {
        handedOver += fmt::format("URI={0:06}\n", i);
    }
    // Each line is "URI=", six digits and a line end, 11 bytes, so the file has 1,100,000 bytes.
    // The assertion makes sure that this is over the size limit.
    ASSERT_GT(handedOver.size(), ObjectiveDocumentParser::MAX_FILE_BYTES);
    std::string lastLineTooLong = "URI=x\n";
    // The padding extends a second line that is no "URI=" line. The file thus holds one short term
    // and is one byte too large, so size alone can refuse it.
    lastLineTooLong.resize(ObjectiveDocumentParser::MAX_FILE_BYTES + 1, 'A');

    CoreLogCapture log;
    EXPECT_FALSE(trim.parseLinkDocument(reference("over.tr5", many + "URI=T-last").string()));
    EXPECT_FALSE(trim.parseLinkDocument(reference("big.tr5", lastLineTooLong).string()));
    // This one goes through the manager and has an upper-case extension, so the limit is also
    // shown to hold on the way an opened file takes.
    EXPECT_FALSE(manager.parseLinkDocument(reference("handed-over.TR5", handedOver).string()));
    // The limit applies to the value after "URI=", which is one byte too long here; the valid
    // record before it does not save the file.
    const std::string longRecord = "URI=" + std::string(ObjectiveDocumentParser::MAX_TERM_BYTES + 1, '7') + "\r\n";
    EXPECT_FALSE(trim.parseLinkDocument(reference("long.tr5", "URI=T-1\r\n" + longRecord).string()));
    const auto warnings = log.onChannel("HPTRIMDocumentParser");
    // One warning for each of the four refused files above.
    ASSERT_EQ(warnings.size(), 4u);
    for (const auto& line : warnings) {
        EXPECT_EQ(line.level, "WARN");
    }
    // Lines that are no "URI=" line count towards the size only.
    const std::string padded = std::string(1000, '#') + "\n" + many;
    EXPECT_TRUE(trim.parseLinkDocument(reference("padded.tr5", padded).string()));
}

// Texts that could suit two parsers show the order: an own link ending in ".obr" is read as a link
// and not as a file.
TEST_F(LinkDocumentManagerTest, TheFirstAcceptingParserDecidesAndItsActionIsTheLast)
{
    ASSERT_NO_FATAL_FAILURE(configureServer("https://files.example.org"));
    const auto obr = reference("refs.obr", "INV-2042\nHR-7\n");
    const auto tr5 = reference("rec.tr5", "URI=9001\n");
    // The "trim:" case shows the record name percent-decoded, lower-cased and put behind its field
    // name. "gone.obr" is accepted by its name but gives no action because the file is missing,
    // whereas "notes.txt" finds no parser.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"velmordocs://search/list.obr", "search [list.obr] page 0"},
        {"VELMORDOCS://open/Board/Minutes.obr", "open Board/Minutes.obr page 0"},
        {obr.string(), "search [INV-2042|HR-7] page 0"},
        {tr5.string(), "search [9001] page 0"},
        {"trim://Case%2f1", "search [descriptionLower:case/1] page 0"},
        {(folder / "gone.obr").string(), "none"},
        {"notes.txt", "none"},
        {"https://example.org/search/q", "none"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(describeLink(manager.parseLinkDocument(text)), expected) << text;
    }
    // The two file names here do not exist, so recognising a link document takes no reading of the
    // file.
    for (const std::string text : {"velmordocs://l/x", "a.OBR", "b.Tr5", "TRIM://r"}) {
        EXPECT_TRUE(manager.isLinkDocument(text)) << text;
    }
    for (const std::string text : {"notes.txt", "https://example.org/x", "kvq://files.example.org", ""}) {
        EXPECT_FALSE(manager.isLinkDocument(text)) << text;
    }
}

// The manager keeps its last action alive, and a text that no parser takes must clear it, or the
// earlier action would stay behind as the last one.
TEST_F(LinkDocumentManagerTest, AParseThatNoParserAcceptsReleasesTheLastAction)
{
    // The returned shared pointer ends with this statement, so from here on the manager is what
    // keeps the action alive.
    boost::weak_ptr<LinkAction> earlier = manager.parseLinkDocument("velmordocs://search/INV-2042");
    ASSERT_FALSE(earlier.expired());
    EXPECT_FALSE(manager.parseLinkDocument("notes.txt"));
    EXPECT_TRUE(earlier.expired());
}

// Such hosts are turned down before the configured server is compared, and without telling the
// user.
TEST_F(LinkDocumentManagerTest, HostsThatAreNoPlainHostNameAnswerFalseWithoutADialog)
{
    ASSERT_NO_FATAL_FAILURE(configureServer("https://files.example.org"));
    DialogTestResponder user({Dialogs::DialogResult::OK});
    // A port or a path is refused even behind the configured server's own name. The last entry has
    // 254 characters, one more than a DNS name may have.
    for (const std::string& host : std::vector<std::string>{"user@evil", "", "exa mple", "files.example.org:444", "files.example.org/x",
                                   "[::1]", std::string(254, 'a')}) {
        EXPECT_FALSE(LinkDocumentManager::validateUniversalLinkHost(host)) << host;
    }
    // One refused server afterwards: its dialog is the only one.
    EXPECT_FALSE(LinkDocumentManager::validateUniversalLinkHost("other.example"));
    // Refusal dialogs arrive through the main loop, so it has to be pumped. A single dialog that
    // names the last host shows that the malformed ones raised none.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !user.dialogs().empty(); }));
    ASSERT_EQ(user.dialogs().size(), 1u);
    EXPECT_NE(user.dialogs()[0]->getText().find("https://other.example,"), std::string::npos);
}

// Once a server is configured, a link for another one is refused with a dialog and the
// configuration is not offered for change.
TEST_F(LinkDocumentManagerTest, ADeviceSetUpAcceptsOnlyItsOwnServer)
{
    // The configured address spells out port 443, the default for https, so a link host without a
    // port must still match it.
    ASSERT_NO_FATAL_FAILURE(configureServer("https://files.example.org:443"));
    DialogTestResponder user({Dialogs::DialogResult::OK});
    EXPECT_TRUE(LinkDocumentManager::validateUniversalLinkHost("files.example.org"));
    EXPECT_TRUE(LinkDocumentManager::validateUniversalLinkHost("Files.EXAMPLE.org"));
    EXPECT_TRUE(user.dialogs().empty());

    EXPECT_FALSE(LinkDocumentManager::validateUniversalLinkHost("other.example"));
    // The same refusal reached through a whole web link: the link host is the one set by the
    // fixture, and the first path segment names the foreign server.
    EXPECT_FALSE(manager.parseLinkDocument("https://links.example.test/other.example/search/INV-2042"));
    // One dialog comes from the direct call and one from the parsed link.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return user.dialogs().size() == 2; }));
    for (const auto& dialog : user.dialogs()) {
        EXPECT_EQ(dialog->getCaption(), "Invalid Link");
        // The configured address is written by ServerAddress itself, so the test does not depend
        // on how a default port is shown.
        EXPECT_EQ(dialog->getText(), "The link is for the server https://other.example, whereas this app is "
                                     "configured for "
                                         + ServerAddress::make("https://files.example.org:443")->toString());
    }
}

// Points the data folder at an empty temporary one, so that the program finds no saved
// configuration and takes the start for its first. Tests of this class therefore leave the real
// user's files alone.
class FirstStartLinkTest : public LinkDocumentManagerTest {
protected:
    FirstStartLinkTest()
    {
        // The old value is copied before setenv, since the pointer from getenv may not outlive the
        // change. An unset variable is remembered as an empty string.
        previousHome_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
    }
    // The variable is put back before the members are destroyed, so it no longer names the
    // temporary folder when that is removed.
    ~FirstStartLinkTest() override { ::setenv("XDG_DATA_HOME", previousHome_.c_str(), 1); }

    // Whether a ConfigSet was raised, once the worker pool has delivered
    // what was raised so far.
    bool configAnnounced()
    {
        // The absence of a ConfigSet cannot be awaited, so a Launch event raised later stands as a
        // marker for the end of the wait.
        EventRecorder marker(typeid(AppEvents::Launch));
        EventBus::sharedInstance().raise(boost::make_shared<AppEvents::Launch>(), DispatchType::WorkerThread);
        EXPECT_TRUE(waitUntil([&] { return !marker.events().empty(); }));
        return !configSets.events().empty();
    }

    // Records from the construction of the fixture on, so an announcement made during the check
    // itself is not missed.
    EventRecorder configSets{typeid(ConfigStatus::ConfigSet)};

private:
    TempDir home_;
    std::string previousHome_;
};

// A refusal must leave no trace: still a first run, no file, no current server and no
// announcement.
TEST_F(FirstStartLinkTest, AnsweredNoTheLinkIsRefusedAndNothingIsConfigured)
{
    ASSERT_TRUE(ClientConfig::isFirstRun());
    DialogTestResponder user({Dialogs::DialogResult::No});
    EXPECT_FALSE(LinkDocumentManager::validateUniversalLinkHost("files.example.org"));
    // No pumping is needed here: the check waits for the user's answer, so the question has been
    // recorded by the time it returns.
    ASSERT_EQ(user.dialogs().size(), 1u);
    const auto dialog = user.dialogs()[0];
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->getCaption(), "Open Link");
    EXPECT_EQ(dialog->getButtons(), Dialogs::DialogButtons::YesNo);
    EXPECT_NE(dialog->getText().find("https://files.example.org"), std::string::npos) << dialog->getText();

    // Still being a first run means that the next link will ask again.
    EXPECT_TRUE(ClientConfig::isFirstRun());
    EXPECT_FALSE(boost::filesystem::exists(ClientConfig::getClientConfigFilePath()));
    EXPECT_FALSE(app.getClientConfig()->getCurrentServerConfig());
    EXPECT_FALSE(configAnnounced());
}

// Consent has three effects that belong together: the server is set, the configuration is saved,
// and a ConfigSet tells the rest of the program.
TEST_F(FirstStartLinkTest, AnsweredYesTheServerIsConfiguredSavedAndAnnounced)
{
    ASSERT_TRUE(ClientConfig::isFirstRun());
    DialogTestResponder user({Dialogs::DialogResult::Yes});
    EXPECT_TRUE(LinkDocumentManager::validateUniversalLinkHost("Files.Example.org"));
    EXPECT_EQ(user.dialogs().size(), 1u);
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), "https://files.example.org");
    EXPECT_TRUE(boost::filesystem::exists(ClientConfig::getClientConfigFilePath()));
    EXPECT_TRUE(configAnnounced());
}

} // namespace
