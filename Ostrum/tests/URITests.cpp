/*
 * Exercises the URI class from parsing and writing back to percent coding, query parameters,
 * reference resolution and comparison. Parsing stores normalized parts, with path and fragment
 * decoded but the query left as written, and later results follow from that form. Malformed text
 * raises URISyntaxException, whose message must not reveal user information. Masking is a separate
 * static function that works on plain text, so it can also be used on text that does not parse.
 */
#include "Ostrum/URI.h"

#include <gtest/gtest.h>

namespace {

using Zyr::URI;

// One row of the parsing table: the input, the parts expected from it, and the text that toString
// writes. The last differs from the input where parsing normalizes something.
struct Parsed {
    std::string text;
    std::string scheme, userInfo, host;
    unsigned port;
    std::string path, query, fragment, written;
};

TEST(URITest, ParsesComponentsAndWritesThemBack)
{
    const Parsed cases[] = {
        {"HTTPS://Usr@HOST:8443/a%20b?x=1%202#frag%21", "https", "Usr", "host", 8443, "/a b", "x=1%202", "frag!",
         "https://Usr@host:8443/a%20b?x=1%202#frag!"},
        {"http://h:80/x", "http", "", "h", 80, "/x", "", "", "http://h/x"},
        {"wss://h/x", "wss", "", "h", 0, "/x", "", "", "wss://h/x"},
        {"http://[::1]:8080/", "http", "", "[::1]", 8080, "/", "", "", "http://[::1]:8080/"},
        {"file:///etc/hosts", "file", "", "", 0, "/etc/hosts", "", "", "file:///etc/hosts"},
        {"mailto:someone", "mailto", "", "", 0, "someone", "", "", "mailto:someone"},
        {"http://a@b@host:0/", "http", "b", "host", 80, "/", "", "", "http://b@host/"},
        {"http://host:/p", "http", "", "host", 80, "/p", "", "", "http://host/p"},
        {"server", "", "", "", 0, "server", "", "", "server"},
        {"server:8443", "server", "", "", 0, "8443", "", "", "server:8443"},
        {"../a?b#c", "", "", "", 0, "../a", "b", "c", "../a?b#c"},
        {"?only", "", "", "", 0, "", "only", "", "?only"},
        {"", "", "", "", 0, "", "", "", ""},
    };
    for (const auto& c : cases) {
        const URI uri(c.text);
        EXPECT_EQ(uri.getScheme(), c.scheme) << c.text;
        EXPECT_EQ(uri.getUserInfo(), c.userInfo) << c.text;
        EXPECT_EQ(uri.getHost(), c.host) << c.text;
        EXPECT_EQ(uri.getPort(), c.port) << c.text;
        EXPECT_EQ(uri.getPath(), c.path) << c.text;
        EXPECT_EQ(uri.getQuery(), c.query) << c.text;
        EXPECT_EQ(uri.getFragment(), c.fragment) << c.text;
        EXPECT_EQ(uri.toString(), c.written) << c.text;
    }
}

TEST(URITest, MalformedTextRaisesWithItsMessage)
{
    // A port must consist of digits and fit in 16 bits, which rules out 70000 and a minus sign.
    // The offending text is quoted as it was given.
    const std::pair<std::string, std::string> cases[] = {
        {"http://[::1/", "Unterminated IPv6 address"},
        {"http://host:8x/", "Bad or invalid port number: 8x"},
        {"http://host:70000/", "Bad or invalid port number: 70000"},
        {"http://host:-1/", "Bad or invalid port number: -1"},
        {"http:", "URI scheme must be followed by authority or path: http:"},
        {"http://h/%", "URI encoding: no hex digit following percent sign: /%"},
    };
    for (const auto& [text, message] : cases) {
        // A plain try block is used because EXPECT_THROW would not give access to the message.
        try {
            URI uri(text);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Zyr::URISyntaxException& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(URITest, UserInformationIsMaskedForLogs)
{
    // Everything up to the last "@" of the authority is replaced, so "a@b@h" leaves only the host.
    // An "@" after the first slash belongs to the path or query and stays. Text without a scheme
    // is masked too.
    const std::pair<std::string, std::string> cases[] = {
        {"https://alice:s3cret@h/base?x=1", "https://***@h/base?x=1"},
        {"https://alice@h:8443/", "https://***@h:8443/"},
        {"https://a@b@h/", "https://***@h/"},
        {"alice:s3cret@h/x", "***@h/x"},
        {"https://h/path@not-user-info", "https://h/path@not-user-info"},
        {"https://h/x?mail=a@b", "https://h/x?mail=a@b"},
        {"/device/x", "/device/x"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(URI::maskUserInfo(text), masked) << text;
    }
}

TEST(URITest, ParseErrorsShowNoUserInformation)
{
    // The three texts fail at different points: the port, an escape in the path, and text without
    // "//", where "alice" stands in the place of a scheme.
    for (const std::string text : {"https://alice:s3cret@h:99999/", "https://alice:s3cret@h/%zz", "alice:s3cret@h%"}) {
        try {
            URI uri(text);
            // Even the failure output of the test goes through the mask.
            ADD_FAILURE() << "no exception for " << URI::maskUserInfo(text);
        } catch (const Zyr::URISyntaxException& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
            EXPECT_EQ(message.find("alice"), std::string::npos) << message;
        }
    }
}

TEST(URITest, PercentCoding)
{
    const std::pair<std::string, std::string> decodeErrors[] = {
        {"%", "URI encoding: no hex digit following percent sign: %"},
        {"%4", "URI encoding: two hex digits must follow percent sign: %4"},
        {"%4g", "URI encoding: not a hex digit"},
    };
    for (const auto& [text, message] : decodeErrors) {
        std::string out;
        try {
            URI::decode(text, out);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Zyr::URISyntaxException& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // Starts non-empty to show that decode appends to its output and does not replace it. The plus
    // sign stays a plus; it turns into a space only when query parameters are read.
    std::string decoded = "x";
    URI::decode("%41%62+", decoded);
    EXPECT_EQ(decoded, "xAb+");

    // The set passed in decides about characters such as "?", which is escaped in a path but kept
    // in a query. Control characters and bytes outside ASCII are escaped one byte at a time with
    // lower-case hex digits, so "é" becomes "%c3%a9".
    const std::tuple<std::string, std::string, std::string> encodings[] = {
        {"a b/c?d", URI::RESERVED_PATH, "a%20b/c%3fd"},
        {"/:@=&+,;!", URI::RESERVED_PATH, "/:@=&+,;!"},
        {"%<>{}|\\\"^`", URI::RESERVED_FRAGMENT, "%25%3c%3e%7b%7d%7c%5c%22%5e%60"},
        {"\xC3\xA9\x7f\t~._-", URI::RESERVED_QUERY, "%c3%a9%7f%09~._-"},
        {"a#b?", URI::RESERVED_QUERY, "a%23b?"},
    };
    for (const auto& [text, reserved, expected] : encodings) {
        std::string out;
        URI::encode(text, reserved, out);
        EXPECT_EQ(out, expected);
    }
}

TEST(URITest, QueryParameters)
{
    const URI uri("http://h/p?a=1&b&=2&&c=x+y%2B");
    // Empty pieces are kept: "&&" yields a pair of empty strings, and "=2" has an empty name. A
    // plus becomes a space before escapes are decoded, so "x+y%2B" ends as "x y+"; the other order
    // would lose the escaped plus.
    const URI::QueryParameters expected = {{"a", "1"}, {"b", ""}, {"", "2"}, {"", ""}, {"c", "x y+"}};
    EXPECT_EQ(uri.getQueryParameters(), expected);
    EXPECT_TRUE(URI("http://h/p").getQueryParameters().empty());
    EXPECT_THROW(URI("http://h/p?a=%zz").getQueryParameters(), Zyr::URISyntaxException);
}

TEST(URITest, PathAndQueryEncodesTheQueryToo)
{
    // The stored query still holds its escape, and encoding it again turns the percent sign into
    // "%25". toString differs here and writes the query unchanged.
    EXPECT_EQ(URI("http://h/a%20b?x=1%202").getPathAndQuery(), "/a%20b?x=1%25202");
    EXPECT_EQ(URI("http://h").getPathAndQuery(), "");
}

TEST(URITest, ResolvesReferences)
{
    // A relative path replaces what follows the last slash of the base, then dot segments are
    // removed: "/a/b/x" with "../c" goes through "/a/b/../c" to "/a/c". Steps above the root are
    // dropped. "?q" keeps the path and "#f" keeps the query as well. A reference with its own
    // scheme replaces the whole URI but still loses its dot segments.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"http://h/a/b/x", "../c", "http://h/a/c"},
        {"http://h/a/b/x", "/z?q", "http://h/z?q"},
        {"http://h/a/b/x?old", "?q", "http://h/a/b/x?q"},
        {"http://h/a/b/x?old", "#f", "http://h/a/b/x?old#f"},
        {"http://h/a/b/", "c/./d/", "http://h/a/b/c/d/"},
        {"http://h/a/b/x", "..", "http://h/a/"},
        {"http://h/a/b/x", "../../../../c", "http://h/c"},
        {"http://h/a", "/x/../../y", "http://h/y"},
        {"http://h/a", "https://other:444/p/./q", "https://other:444/p/q"},
        // Text that starts with "/" is a path, even "//".
        {"http://u@h/a", "//g/x", "http://u@h/g/x"},
    };
    for (const auto& [base, reference, expected] : cases) {
        URI uri(base);
        // resolve changes the URI in place, so each case starts from a new one.
        uri.resolve(reference);
        EXPECT_EQ(uri.toString(), expected) << base << " + " << reference;
    }
}

TEST(URITest, EqualityTreatsTheWellKnownPortAsGiven)
{
    EXPECT_EQ(URI("http://h/a"), URI("http://h:80/a"));
    // Case is ignored for scheme and host because parsing lowers them; the path below remains
    // case-sensitive.
    EXPECT_EQ(URI("HTTP://H/a"), URI("http://h/a"));
    EXPECT_NE(URI("http://h/a"), URI("http://h:8080/a"));
    EXPECT_NE(URI("http://h/a"), URI("http://h/A"));
    EXPECT_NE(URI("http://h/a?x"), URI("http://h/a"));
    EXPECT_TRUE(URI().equals(URI("")));
}

TEST(URITest, SchemeAndAuthority)
{
    URI uri;
    EXPECT_EQ(uri.getPort(), 0);
    uri.setScheme("HTTPS");
    EXPECT_EQ(uri.getScheme(), "https");
    // No port was set, so the answer comes from the scheme and changes with it.
    EXPECT_EQ(uri.getPort(), 443);
    EXPECT_EQ(URI("http://u:p@h:81/").getAuthority(), "u:p@h:81");
    const std::pair<std::string, unsigned> ports[] = {{"ftp", 21},   {"ssh", 22},    {"telnet", 23}, {"http", 80},
                                                      {"nntp", 119}, {"ldap", 389},  {"https", 443}, {"gopher", 0}};
    for (const auto& [scheme, port] : ports) {
        EXPECT_EQ(URI(scheme + "://h/").getWellKnownPort(), port) << scheme;
    }
}

} // namespace
