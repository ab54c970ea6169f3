#pragma once
// Zyr::URI: a URI split into scheme, user information, host, port, path,
// query and fragment. Scheme and host are lower-cased, path and fragment are
// held percent-decoded, the query as written. Parsing raises
// Zyr::URISyntaxException on malformed text, its message masked as
// maskUserInfo does; components are not validated beyond that. A plain value without locks: copies may go to any thread, one
// object is used by one thread at a time.

#include "Ostrum/ExceptionBase.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ServerAddress;

namespace Zyr {

class URISyntaxException : public virtual ExceptionBase {
public:
    explicit URISyntaxException(const std::string& message)
        : ExceptionBase(message)
    {
    }
};

class URI {
public:
    using QueryParameters = std::vector<std::pair<std::string, std::string>>;

    // Characters percent-encoded when a path, query or fragment is written.
    static const std::string RESERVED_PATH;
    static const std::string RESERVED_QUERY;
    static const std::string RESERVED_FRAGMENT;
    // Always percent-encoded.
    static const std::string ILLEGAL;

    URI();
    explicit URI(const std::string& text);

    const std::string& getScheme() const { return scheme_; }
    const std::string& getUserInfo() const { return userInfo_; }
    const std::string& getHost() const { return host_; }
    const std::string& getPath() const { return path_; }
    const std::string& getQuery() const { return query_; }
    const std::string& getFragment() const { return fragment_; }
    // The port given, or the scheme's well-known port when none was.
    std::uint16_t getPort() const;

    void setScheme(const std::string& scheme);
    std::uint16_t getWellKnownPort() const;

    std::string getAuthority() const;
    std::string toString() const;
    std::string getPathAndQuery() const;
    QueryParameters getQueryParameters() const;

    // Resolves a relative reference against this URI, in place.
    void resolve(const std::string& relative);
    void resolve(const URI& relative);

    bool equals(const URI& other) const;
    bool operator==(const URI& other) const { return equals(other); }
    bool operator!=(const URI& other) const { return !equals(other); }

    // Append to out.
    static void encode(const std::string& text, const std::string& reserved, std::string& out);
    static void decode(const std::string& text, std::string& out);

    static void getPathSegments(const std::string& path, std::vector<std::string>& segments);

    // The text with the user information of the URL in it (everything
    // before the authority's last "@") replaced by "***": the form in which
    // a URL may appear in a log line or an exception text. A typed
    // "user:password@host" without "scheme://" is masked too.
    static std::string maskUserInfo(const std::string& text);

private:
    // ServerAddress resolves request paths on their encoded form.
    friend class ::ServerAddress;

    using Iterator = std::string::const_iterator;

    void parse(const std::string& text);
    void parsePathEtc(Iterator& it, const Iterator& end);
    void parseAuthority(Iterator& it, const Iterator& end);
    void parseHostAndPort(Iterator& it, const Iterator& end);
    void parsePath(Iterator& it, const Iterator& end);
    void parseQuery(Iterator& it, const Iterator& end);
    void parseFragment(Iterator& it, const Iterator& end);

    void mergePath(const std::string& path);
    void removeDotSegments(bool removeLeading = true);
    void buildPath(const std::vector<std::string>& segments, bool leadingSlash, bool trailingSlash);

    // The path operations on any path text, so they also serve encoded paths.
    static std::string mergedPath(const std::string& base, const std::string& relative, bool hasScheme);
    static std::string withoutDotSegments(const std::string& path, bool removeLeading, bool hasScheme);
    static std::string builtPath(const std::vector<std::string>& segments, bool leadingSlash, bool trailingSlash,
                                 bool hasScheme);
    // toString with the path given already encoded.
    std::string toStringWithEncodedPath(const std::string& encodedPath) const;

    std::string scheme_;
    std::string userInfo_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string path_;
    std::string query_;
    std::string fragment_;
};

} // namespace Zyr
