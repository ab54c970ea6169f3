// The own-link and HP TRIM parsers over recording link-action makers, and
// the own link's web form checked against the configured server.

#include "Keldar/Server/ExternalLinks/HPTRIMDocumentParser.h"
#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"
#include "Keldar/Server/ExternalLinks/VelmorDocsLinkParser.h"

#include "Keldar/ClientConfig.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "Ostrum/ServerAddress.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;

namespace {

constexpr const char* kTestLinkHost = "links.example.test";

// The action as one line: "search [terms] page N", "open PATH page N",
// "token TOKEN", or "none".
std::string describeLink(const LinkActionPtr& action)
{
    if (!action) {
        return "none";
    }
    if (const auto search = boost::dynamic_pointer_cast<SearchLinkAction>(action)) {
        return fmt::format("search [{0}] page {1}", fmt::join(search->getTerms(), "|"), search->getPageNumber());
    }
    if (const auto open = boost::dynamic_pointer_cast<OpenLinkAction>(action)) {
        return fmt::format("open {0} page {1}", open->getChannelPath(), open->getPageNumber());
    }
    return "token " + boost::dynamic_pointer_cast<TokenLinkAction>(action)->getToken();
}

class LinkParserTest : public VelmorTest::ApplicationTest {
protected:
    LinkParserTest()
    {
        ::setenv(VelmorDocsLinkParser::LINK_HOST_VARIABLE, kTestLinkHost, 1);
    }

    // The client configuration set up for the address and saved, as on a
    // device in use.
    void configureServer(const std::string& url)
    {
        app.getClientConfig()->setCurrentServerConfig(ServerConfig::make(ServerAddress::make(url)), true);
        ASSERT_TRUE(app.getClientConfig()->save());
    }

    VelmorDocsLinkParser own;
    HPTRIMDocumentParser trim;
};

} // namespace

TEST_F(LinkParserTest, OwnLinksByWordPathAndPage)
{
    ASSERT_NO_FATAL_FAILURE(configureServer("https://files.example.org"));
    const std::vector<std::pair<std::string, std::string>> cases{
        {"VelmorDocs://OPEN/Projects/Plan%20A?page=12", "open Projects/Plan A page 12"},
        {"velmordocs://l/Tok-9Z?page=5", "token Tok-9Z"},
        {"velmordocs://search/q?page=7&page=0", "search [q] page 0"},
        {"velmordocs://search/q?PAGE=7", "search [q] page 0"},
        {"velmordocs://Search/", "search [] page 0"},
        {"see velmordocs://open/Case?page=2", "open Case page 2"},
        {"velmordocs://searching/x", "none"},
        {"velmordocs://sear/x", "none"},
        {"velmordocs://open?page=3", "none"},
        {"velmordocs://search", "none"},
        {"https://elsewhere.example.test/search/q", "none"},
        {"https://links.example.test/files.example.org/search/q1?page=4", "search [q1] page 4"},
        {"HTTPS://LINKS.EXAMPLE.TEST/Files.Example.org/open/Board/Minutes", "open Board/Minutes page 0"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(describeLink(own.parseLinkDocument(text)), expected) << text;
    }
    EXPECT_TRUE(own.canSupportURI("xx VELMORDOCS://open/a"));
    EXPECT_FALSE(own.canSupportURI("velmordocs:/open/a"));
}

TEST_F(LinkParserTest, AWebLinkForAnotherServerIsRefusedWithTheManagersDialog)
{
    ASSERT_NO_FATAL_FAILURE(configureServer("https://other.example.org"));
    VelmorTest::DialogTestResponder user({Dialogs::DialogResult::OK});
    EXPECT_EQ(describeLink(own.parseLinkDocument("https://links.example.test/files.example.org/search/q1?page=4")),
              "none");
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return user.dialogs().size() == 1; }));
    EXPECT_EQ(user.dialogs()[0]->getCaption(), "Invalid Link");
    EXPECT_EQ(user.dialogs()[0]->getText(), "The link is for the server https://files.example.org, whereas this app "
                                            "is configured for https://other.example.org");
}

TEST_F(LinkParserTest, OnAFirstStartAWebLinkSetsItsServerUp)
{
    VelmorTest::TempDir home;
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ASSERT_TRUE(ClientConfig::isFirstRun());
    VelmorTest::DialogTestResponder user({Dialogs::DialogResult::Yes});
    EXPECT_EQ(describeLink(own.parseLinkDocument("https://links.example.test/Files.Example.org/l/Tok-1")),
              "token Tok-1");
    EXPECT_FALSE(ClientConfig::isFirstRun());
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), "https://files.example.org");
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

TEST_F(LinkParserTest, TrimRecordLinksAndReferenceFiles)
{
    VelmorTest::TempDir folder;
    const auto reference = folder / "rec.Tr5";
    VelmorTest::writeFile(reference, "URI=9001\nuri=1\nTitle=x\nURI=9002\r\nURI=\n URI=3");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"trim://Case%2fFile%2F22?view=1", "search [descriptionLower:case/file%2f22] page 0"},
        {"TRIM://Rec%2fA/more/parts", "search [descriptionLower:rec/a] page 0"},
        {reference.string(), "search [9001|9002] page 0"},
        {(folder / "missing.TR5").string(), "search [] page 0"},
        {(folder / "notes.txt").string(), "none"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(describeLink(trim.parseLinkDocument(text)), expected) << text;
    }
    EXPECT_TRUE(trim.canSupportURI("see trim://x"));
    EXPECT_FALSE(trim.canSupportURI("rec.tr5.txt"));
    EXPECT_TRUE(trim.isURI("://"));
    EXPECT_FALSE(trim.isURI(""));
    EXPECT_EQ(HPTRIMDocumentParser::tr5, ".tr5");
}

TEST_F(LinkParserTest, FailuresAreLoggedAndGiveNoAction)
{
    CoreLogCapture log;
    EXPECT_EQ(describeLink(own.parseLinkDocument("velmordocs://[bad")), "none");
    EXPECT_EQ(describeLink(own.parseLinkDocument("https://links.example.test/[bad/search/q")), "none");
    // A name longer than the file system allows fails the file's status.
    EXPECT_EQ(describeLink(trim.parseLinkDocument("/tmp/" + std::string(300, 'r') + ".tr5")), "none");

    const auto ownLines = log.onChannel("VelmorDocsLinkParser");
    ASSERT_EQ(ownLines.size(), 2u);
    for (const auto& line : ownLines) {
        EXPECT_EQ(line.level, "ERROR");
        EXPECT_EQ(line.message.rfind("boost::exception while attempting to parse velmordocs uri: ", 0), 0u)
            << line.message;
    }
    const auto trimLines = log.onChannel("HPTRIMDocumentParser");
    ASSERT_EQ(trimLines.size(), 1u);
    EXPECT_EQ(trimLines[0].level, "ERROR");
    EXPECT_EQ(trimLines[0].message.rfind("Unexpected exception while attemping to parse link document: ", 0), 0u)
        << trimLines[0].message;
}
