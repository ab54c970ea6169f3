/*
 * Checks how a server text becomes a ServerAddress and how makeURL joins a request path to it.
 * make gives an empty pointer for text it cannot use, silently when there is no host and with a
 * logged error when parsing fails. makeURL resolves the path against the server's URI, keeps
 * encoded slashes and dots as they are, drops user information, and falls back to the server's own
 * URL when the path does not parse. Log checks start a CoreLogCapture before the call and compare
 * the first line of the message.
 */
#include "Ostrum/ServerAddress.h"

#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace {

// What resolving the path on a plain copy of the URI gives, less the user
// information, which a request URL never carries.
std::string plainResolution(const std::string& server, const std::string& path)
{
    Zyr::URI uri(server);
    uri.resolve(path);
    std::string text = uri.toString();
    // Without user information the search would be for "@" alone, and erase throws when find
    // returns npos.
    if (!uri.getUserInfo().empty()) {
        text.erase(text.find(uri.getUserInfo() + "@"), uri.getUserInfo().size() + 1);
    }
    return text;
}

TEST(ServerAddressTest, MakeNamesHostAndPort)
{
    // The text has no port, so 443 comes from the https scheme, and toString leaves it out again.
    // The host is lowered to "server".
    const auto address = ServerAddress::make("https://SERVER");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->getHostName(), "server");
    EXPECT_EQ(address->getPortNumber(), 443);
    EXPECT_EQ(address->toString(), "https://server");
    EXPECT_EQ(address->getCookiePath(), "/");
    EXPECT_EQ(address->getURI(), Zyr::URI("https://server"));
}

TEST(ServerAddressTest, TextWithoutHostGivesNothingSilently)
{
    // By URI syntax "server:8443" has the scheme "server" and no host, so it parses without an
    // error and is still of no use as an address.
    for (const std::string text : {"server", "server:8443", "", "/path"}) {
        VelmorTest::CoreLogCapture capture;
        EXPECT_FALSE(ServerAddress::make(text)) << text;
        EXPECT_TRUE(capture.lines().empty()) << text;
    }
}

TEST(ServerAddressTest, ParseErrorIsLoggedWithUserInformationMasked)
{
    // Port 99999 is above 65535, and %zz and a lone % are not valid escapes, so each text fails to
    // parse. The masking must therefore work on raw text, even where there is no scheme.
    const std::pair<std::string, std::string> cases[] = {
        {"https://h:99999", "Could not parse uri: https://h:99999"},
        {"https://user:secret@h:99999", "Could not parse uri: https://***@h:99999"},
        {"user:secret@h%zz", "Could not parse uri: ***@h%zz"},
        {"user:secret@h%", "Could not parse uri: ***@h%"},
    };
    for (const auto& [text, message] : cases) {
        VelmorTest::CoreLogCapture capture;
        EXPECT_FALSE(ServerAddress::make(text)) << text;
        const auto lines = capture.onChannel("ServerAddress");
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].level, "ERROR");
        EXPECT_EQ(lines[0].message.substr(0, lines[0].message.find('\n')), message);
        // Nowhere in the report, the exception's own text included.
        EXPECT_EQ(lines[0].message.find("secret"), std::string::npos) << lines[0].message;
    }
}

TEST(ServerAddressTest, MakeURLJoinsAndMergesPaths)
{
    const auto base = ServerAddress::make("https://h/base");
    ASSERT_TRUE(base);
    const auto folder = ServerAddress::make("https://h:8443/api/v1/");
    ASSERT_TRUE(folder);
    // base has no closing slash, so its last segment is replaced by a relative path. folder ends
    // in a slash and is kept: "../v2/a b" leaves v1 and gives /api/v2/a%20b.
    const std::tuple<ServerAddressPtr, std::string, std::string> cases[] = {
        {base, "/device/x", "https://h/device/x"},
        {base, "device/x", "https://h/device/x"},
        {folder, "nodes/7?depth=1", "https://h:8443/api/v1/nodes/7?depth=1"},
        {folder, "/device/./x/../y", "https://h:8443/device/y"},
        {folder, "../v2/a b", "https://h:8443/api/v2/a%20b"},
        {folder, "", "https://h:8443/api/v1/"},
        {folder, "?q=1", "https://h:8443/api/v1/?q=1"},
    };
    for (const auto& [address, path, url] : cases) {
        EXPECT_EQ(address->makeURL(path), url) << path;
    }
}

TEST(ServerAddressTest, OrdinaryPathsGiveTheSameURLsAsPlainResolution)
{
    for (const std::string server : {"https://h/base", "https://h:8443/api/v1/", "http://u@h"}) {
        const auto address = ServerAddress::make(server);
        ASSERT_TRUE(address);
        // None of these has an encoded slash or dot in its path part. The one %2F is in a query,
        // so makeURL has no reason to differ from a plain resolve.
        for (const std::string path : {"/device/x", "nodes/1", "../up/x", "./a/./b/", "/a%20b/c", "a b?x=%2F",
                                       "/n%C3%A9/%3Fq", "/p#frag%21", "/x/%41%7e", "?q", "", "/a/b/..",
                                       "https://other/x/../y", "/%7Bid%7D"}) {
            EXPECT_EQ(address->makeURL(path), plainResolution(server, path)) << server << " + " << path;
        }
    }
}

TEST(ServerAddressTest, EncodedSlashesAndDotsStayData)
{
    const auto address = ServerAddress::make("https://h/api/v1/");
    ASSERT_TRUE(address);
    // Decoding before resolving would turn nodes/%2E%2E/%2e%2e/admin into nodes/../../admin, which
    // leads to /api/admin, outside /api/v1/.
    const std::pair<std::string, std::string> cases[] = {
        {"/nodes/a%2Fb", "https://h/nodes/a%2Fb"},
        {"nodes/%2E%2E/%2e%2e/admin", "https://h/api/v1/nodes/%2E%2E/%2e%2e/admin"},
        {"%2E%2E%2F%2E%2E%2Fadmin", "https://h/api/v1/%2E%2E%2F%2E%2E%2Fadmin"},
        {"/x/%2E/y", "https://h/x/%2E/y"},
        {"files/a%2F..%2Fb?x=%2F", "https://h/api/v1/files/a%2F..%2Fb?x=%2F"},
    };
    for (const auto& [path, url] : cases) {
        EXPECT_EQ(address->makeURL(path), url) << path;
    }
}

TEST(ServerAddressTest, RequestURLsNeverCarryUserInformation)
{
    const auto address = ServerAddress::make("https://alice:s3cret@h/base");
    ASSERT_TRUE(address);
    // The last path is a full URL. It replaces the server altogether, and its own user information
    // is dropped too.
    const std::pair<std::string, std::string> cases[] = {
        {"/device/x", "https://h/device/x"},
        {"nodes/1?depth=1", "https://h/nodes/1?depth=1"},
        {"https://bob:pw@other/x", "https://other/x"},
    };
    for (const auto& [path, url] : cases) {
        EXPECT_EQ(address->makeURL(path), url) << path;
    }

    // The fallback of a failure, and its log line, show no credentials either.
    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(address->makeURL("/a%zz"), "https://h/base");
    EXPECT_EQ(address->makeURL("https://bob:pw@other/a%zz"), "https://h/base");
    const auto lines = capture.onChannel("ServerAddress");
    ASSERT_EQ(lines.size(), 2u);
    // The second entry belongs to the second call, whose path had credentials of its own.
    EXPECT_EQ(lines[1].message.substr(0, lines[1].message.find('\n')), "Could not make URL: https://***@other/a%zz");
    for (const auto& line : lines) {
        // Searches the whole log line and not only the message, so a leak in any other part of it
        // would show as well.
        EXPECT_EQ(line.line.find("s3cret"), std::string::npos) << line.line;
        EXPECT_EQ(line.line.find("pw"), std::string::npos) << line.line;
    }
}

TEST(ServerAddressTest, MakeURLFailureGivesTheServerItself)
{
    const auto address = ServerAddress::make("https://h/base");
    ASSERT_TRUE(address);
    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(address->makeURL("/a%zz"), "https://h/base");
    const auto lines = capture.onChannel("ServerAddress");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.substr(0, lines[0].message.find('\n')), "Could not make URL: /a%zz");

    // An address built without a URI has nothing to resolve against, so makeURL hands the path
    // back and the getters give empty text or 0.
    const ServerAddress none{boost::shared_ptr<Zyr::URI>()};
    EXPECT_EQ(none.makeURL("/x"), "/x");
    EXPECT_EQ(none.getHostName(), "");
    EXPECT_EQ(none.getPortNumber(), 0);
    EXPECT_EQ(none.toString(), "");
}

TEST(ServerAddressTest, Equality)
{
    const auto a = ServerAddress::make("https://h/x");
    // Equal to a despite the spelling: the host differs only in case, and 443 is the default port
    // of https.
    const auto b = ServerAddress::make("https://H:443/x");
    const auto c = ServerAddress::make("https://h:8443/x");
    EXPECT_TRUE(a->equals(b));
    EXPECT_FALSE(a->equals(c));
    EXPECT_FALSE(a->equals(ServerAddressPtr()));
    const ServerAddress none1{boost::shared_ptr<Zyr::URI>()};
    const ServerAddress none2{boost::shared_ptr<Zyr::URI>()};
    // Two addresses without a URI are equal to each other, but not to one that has a URI.
    EXPECT_TRUE(none1 == none2);
    EXPECT_TRUE(none1 != *a);
}

} // namespace
