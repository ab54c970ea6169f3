#include "Ostrum/URI.h"

#include "Ostrum/HexDigit.h"
#include "Ostrum/StringUtil.h"

namespace Zyr {

const std::string URI::RESERVED_PATH = "?#";
const std::string URI::RESERVED_QUERY = "#";
const std::string URI::RESERVED_FRAGMENT = "";
const std::string URI::ILLEGAL = "%<>{}|\\\"^`";

URI::URI() = default;

namespace {

// Where a text's authority would be: after "scheme://" when it starts so,
// otherwise from its start (a typed "user:password@host" has no "//"), up
// to the first "/", "?" or "#".
std::pair<std::size_t, std::size_t> authorityRange(const std::string& text)
{
    std::size_t start = 0;
    const std::size_t colon = text.find_first_of(":/?#");
    if (colon != std::string::npos && text[colon] == ':' && text.compare(colon + 1, 2, "//") == 0) {
        start = colon + 3;
    }
    std::size_t stop = text.find_first_of("/?#", start);
    if (stop == std::string::npos) {
        stop = text.size();
    }
    return {start, stop};
}

// The user information as written (before the authority's last "@"), or
// an empty range.
std::pair<std::size_t, std::size_t> userInfoRange(const std::string& text)
{
    const auto [start, stop] = authorityRange(text);
    if (stop == start) {
        return {start, start};
    }
    const std::size_t at = text.rfind('@', stop - 1);
    if (at == std::string::npos || at < start) {
        return {start, start};
    }
    return {start, at};
}

// Masks the user information of `text`, and its password part on its own,
// wherever they occur in the message (parse errors quote pieces of the
// text they failed on).
std::string maskUserInfoIn(const std::string& message, const std::string& text)
{
    const auto [start, at] = userInfoRange(text);
    if (at == start) {
        return message;
    }
    const std::string userInfo = text.substr(start, at - start);
    std::string masked = StringUtil::replaceAll(message, userInfo, "***");
    const std::size_t colon = userInfo.find(':');
    if (colon != std::string::npos && colon + 1 < userInfo.size()) {
        masked = StringUtil::replaceAll(masked, userInfo.substr(colon + 1), "***");
    }
    return masked;
}

} // namespace

URI::URI(const std::string& text)
{
    try {
        parse(text);
    } catch (const URISyntaxException& e) {
        const std::string message = e.what();
        const std::string masked = maskUserInfoIn(message, text);
        if (masked != message) {
            throw URISyntaxException(masked);
        }
        throw;
    }
}

std::string URI::maskUserInfo(const std::string& text)
{
    const auto [start, at] = userInfoRange(text);
    if (at == start) {
        return text;
    }
    return text.substr(0, start) + "***" + text.substr(at);
}

std::uint16_t URI::getPort() const
{
    return port_ == 0 ? getWellKnownPort() : port_;
}

void URI::setScheme(const std::string& scheme)
{
    scheme_ = StringUtil::toLower(scheme);
    if (port_ == 0) {
        port_ = getWellKnownPort();
    }
}

std::uint16_t URI::getWellKnownPort() const
{
    static const std::pair<const char*, std::uint16_t> ports[] = {
        {"ftp", 21}, {"ssh", 22}, {"telnet", 23}, {"http", 80}, {"nntp", 119}, {"ldap", 389}, {"https", 443},
    };
    for (const auto& [scheme, port] : ports) {
        if (scheme_ == scheme) {
            return port;
        }
    }
    return 0;
}

std::string URI::getAuthority() const
{
    std::string authority;
    if (!userInfo_.empty()) {
        authority += userInfo_;
        authority += '@';
    }
    authority += host_;
    if (port_ != 0 && port_ != getWellKnownPort()) {
        authority += ':';
        authority += StringUtil::toString(int(port_));
    }
    return authority;
}

std::string URI::toString() const
{
    std::string encodedPath;
    encode(path_, RESERVED_PATH, encodedPath);
    return toStringWithEncodedPath(encodedPath);
}

std::string URI::toStringWithEncodedPath(const std::string& encodedPath) const
{
    std::string text;
    if (!scheme_.empty()) {
        text += scheme_;
        text += ':';
        const std::string authority = getAuthority();
        if (!authority.empty() || scheme_ == "file") {
            text += "//";
            text += authority;
        }
        if (!encodedPath.empty()) {
            if (!authority.empty() && encodedPath[0] != '/') {
                text += '/';
            }
            text += encodedPath;
        }
    } else {
        text += encodedPath;
    }
    if (!query_.empty()) {
        text += '?';
        text += query_;
    }
    if (!fragment_.empty()) {
        text += '#';
        encode(fragment_, RESERVED_FRAGMENT, text);
    }
    return text;
}

std::string URI::getPathAndQuery() const
{
    std::string text;
    encode(path_, RESERVED_PATH, text);
    if (!query_.empty()) {
        text += '?';
        encode(query_, RESERVED_QUERY, text);
    }
    return text;
}

URI::QueryParameters URI::getQueryParameters() const
{
    QueryParameters result;
    auto it = query_.begin();
    const auto end = query_.end();
    while (it != end) {
        std::string name;
        std::string value;
        for (; it != end && *it != '=' && *it != '&'; ++it) {
            name += (*it == '+') ? ' ' : *it;
        }
        if (it != end && *it == '=') {
            for (++it; it != end && *it != '&'; ++it) {
                value += (*it == '+') ? ' ' : *it;
            }
        }
        std::string decodedName;
        std::string decodedValue;
        decode(name, decodedName);
        decode(value, decodedValue);
        result.emplace_back(std::move(decodedName), std::move(decodedValue));
        if (it != end && *it == '&') {
            ++it;
        }
    }
    return result;
}

void URI::resolve(const std::string& relative)
{
    resolve(URI(relative));
}

void URI::resolve(const URI& relative)
{
    if (!relative.scheme_.empty() || !relative.host_.empty()) {
        if (!relative.scheme_.empty()) {
            scheme_ = relative.scheme_;
        }
        userInfo_ = relative.userInfo_;
        host_ = relative.host_;
        port_ = relative.port_;
        path_ = relative.path_;
        query_ = relative.query_;
        removeDotSegments();
    } else if (relative.path_.empty()) {
        if (!relative.query_.empty()) {
            query_ = relative.query_;
        }
    } else {
        if (relative.path_[0] == '/') {
            path_ = relative.path_;
            removeDotSegments();
        } else {
            mergePath(relative.path_);
        }
        query_ = relative.query_;
    }
    fragment_ = relative.fragment_;
}

bool URI::equals(const URI& other) const
{
    return scheme_ == other.scheme_ && userInfo_ == other.userInfo_ && host_ == other.host_
        && getPort() == other.getPort() && path_ == other.path_ && query_ == other.query_
        && fragment_ == other.fragment_;
}

void URI::encode(const std::string& text, const std::string& reserved, std::string& out)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += c;
        } else if (byte <= 0x20 || byte >= 0x7f || ILLEGAL.find(c) != std::string::npos
                   || reserved.find(c) != std::string::npos) {
            out += '%';
            out += StringUtil::toHexString(byte);
        } else {
            out += c;
        }
    }
}

void URI::decode(const std::string& text, std::string& out)
{
    auto it = text.begin();
    const auto end = text.end();
    while (it != end) {
        const char c = *it++;
        if (c != '%') {
            out += c;
            continue;
        }
        if (it == end) {
            throw URISyntaxException("URI encoding: no hex digit following percent sign: " + text);
        }
        const char hi = *it++;
        if (it == end) {
            throw URISyntaxException("URI encoding: two hex digits must follow percent sign: " + text);
        }
        const char lo = *it++;
        const int high = hexDigitValue(hi);
        const int low = hexDigitValue(lo);
        if (high < 0 || low < 0) {
            throw URISyntaxException("URI encoding: not a hex digit");
        }
        out += static_cast<char>(high * 16 + low);
    }
}

void URI::getPathSegments(const std::string& path, std::vector<std::string>& segments)
{
    std::string segment;
    for (char c : path) {
        if (c == '/') {
            if (!segment.empty()) {
                segments.push_back(segment);
                segment.clear();
            }
        } else {
            segment += c;
        }
    }
    if (!segment.empty()) {
        segments.push_back(segment);
    }
}

void URI::parse(const std::string& text)
{
    auto it = text.cbegin();
    const auto end = text.cend();
    if (it == end) {
        return;
    }
    if (*it != '/' && *it != '.' && *it != '?' && *it != '#') {
        std::string scheme;
        while (it != end && *it != ':' && *it != '?' && *it != '#' && *it != '/') {
            scheme += *it++;
        }
        if (it != end && *it == ':') {
            ++it;
            if (it == end) {
                throw URISyntaxException("URI scheme must be followed by authority or path: " + text);
            }
            setScheme(scheme);
            if (*it == '/') {
                ++it;
                if (it != end && *it == '/') {
                    ++it;
                    parseAuthority(it, end);
                } else {
                    --it;
                }
            }
            parsePathEtc(it, end);
        } else {
            it = text.cbegin();
            parsePathEtc(it, end);
        }
    } else {
        parsePathEtc(it, end);
    }
}

void URI::parseAuthority(Iterator& it, const Iterator& end)
{
    std::string userInfo;
    std::string part;
    while (it != end && *it != '/' && *it != '?' && *it != '#') {
        if (*it == '@') {
            userInfo = part;
            part.clear();
        } else {
            part += *it;
        }
        ++it;
    }
    auto pbeg = part.cbegin();
    const auto pend = part.cend();
    parseHostAndPort(pbeg, pend);
    userInfo_ = userInfo;
}

namespace {

// A whole decimal number with an optional sign, within 0 to 65535.
bool parsePort(const std::string& text, unsigned& port)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + unsigned(text[i] - '0');
        if (value > 65535) {
            return false;
        }
    }
    if (negative && value != 0) {
        return false;
    }
    port = value;
    return true;
}

} // namespace

void URI::parseHostAndPort(Iterator& it, const Iterator& end)
{
    if (it == end) {
        return;
    }
    std::string host;
    if (*it == '[') {
        // An IPv6 literal keeps its brackets.
        while (it != end && *it != ']') {
            host += *it++;
        }
        if (it == end) {
            throw URISyntaxException("Unterminated IPv6 address");
        }
        host += *it++;
    } else {
        while (it != end && *it != ':') {
            host += *it++;
        }
    }
    if (it != end && *it == ':') {
        ++it;
        const std::string portText(it, end);
        it = end;
        unsigned port = 0;
        if (portText.empty()) {
            port_ = getWellKnownPort();
        } else if (parsePort(portText, port)) {
            port_ = port == 0 ? getWellKnownPort() : static_cast<std::uint16_t>(port);
        } else {
            throw URISyntaxException("Bad or invalid port number: " + portText);
        }
    } else {
        port_ = getWellKnownPort();
    }
    host_ = StringUtil::toLower(host);
}

void URI::parsePathEtc(Iterator& it, const Iterator& end)
{
    if (it == end) {
        return;
    }
    if (*it != '?' && *it != '#') {
        parsePath(it, end);
    }
    if (it != end && *it == '?') {
        ++it;
        parseQuery(it, end);
    }
    if (it != end && *it == '#') {
        ++it;
        parseFragment(it, end);
    }
}

void URI::parsePath(Iterator& it, const Iterator& end)
{
    std::string path;
    while (it != end && *it != '?' && *it != '#') {
        path += *it++;
    }
    std::string decoded;
    decode(path, decoded);
    path_ = decoded;
}

void URI::parseQuery(Iterator& it, const Iterator& end)
{
    query_.clear();
    while (it != end && *it != '#') {
        query_ += *it++;
    }
}

void URI::parseFragment(Iterator& it, const Iterator& end)
{
    std::string fragment;
    while (it != end) {
        fragment += *it++;
    }
    std::string decoded;
    decode(fragment, decoded);
    fragment_ = decoded;
}

void URI::mergePath(const std::string& path)
{
    path_ = mergedPath(path_, path, !scheme_.empty());
}

void URI::removeDotSegments(bool removeLeading)
{
    path_ = withoutDotSegments(path_, removeLeading, !scheme_.empty());
}

void URI::buildPath(const std::vector<std::string>& segments, bool leadingSlash, bool trailingSlash)
{
    path_ = builtPath(segments, leadingSlash, trailingSlash, !scheme_.empty());
}

std::string URI::mergedPath(const std::string& base, const std::string& relative, bool hasScheme)
{
    std::vector<std::string> segments;
    bool leadingSlash = false;
    if (!base.empty()) {
        getPathSegments(base, segments);
        // The base's last segment is a file name unless the base ends in "/".
        if (base.back() != '/' && !segments.empty()) {
            segments.pop_back();
        }
        leadingSlash = base.front() == '/';
    }
    getPathSegments(relative, segments);
    leadingSlash = leadingSlash || (!relative.empty() && relative.front() == '/');
    const bool relativeTrailingSlash = !relative.empty() && relative.back() == '/';
    bool dotTrailingSlash = false;
    std::vector<std::string> normalized;
    for (const auto& segment : segments) {
        if (segment == "..") {
            dotTrailingSlash = true;
            if (!normalized.empty()) {
                normalized.pop_back();
            }
        } else if (segment != ".") {
            dotTrailingSlash = false;
            normalized.push_back(segment);
        } else {
            dotTrailingSlash = true;
        }
    }
    return builtPath(normalized, leadingSlash, relativeTrailingSlash || dotTrailingSlash, hasScheme);
}

std::string URI::withoutDotSegments(const std::string& path, bool removeLeading, bool hasScheme)
{
    if (path.empty()) {
        return path;
    }
    const bool leadingSlash = path.front() == '/';
    const bool trailingSlash = path.back() == '/';
    std::vector<std::string> segments;
    getPathSegments(path, segments);
    std::vector<std::string> normalized;
    for (const auto& segment : segments) {
        if (segment == "..") {
            if (!normalized.empty()) {
                if (normalized.back() == "..") {
                    normalized.push_back(segment);
                } else {
                    normalized.pop_back();
                }
            } else if (!removeLeading) {
                normalized.push_back(segment);
            }
        } else if (segment != ".") {
            normalized.push_back(segment);
        }
    }
    return builtPath(normalized, leadingSlash, trailingSlash, hasScheme);
}

std::string URI::builtPath(const std::vector<std::string>& segments, bool leadingSlash, bool trailingSlash,
                           bool hasScheme)
{
    std::string path;
    bool first = true;
    for (const auto& segment : segments) {
        if (first) {
            first = false;
            if (leadingSlash) {
                path += '/';
            } else if (!hasScheme && segment.find(':') != std::string::npos) {
                // Keeps a first segment with ":" from reading as a scheme.
                path += "./";
            }
        } else {
            path += '/';
        }
        path += segment;
    }
    if (trailingSlash) {
        path += '/';
    }
    return path;
}

} // namespace Zyr
