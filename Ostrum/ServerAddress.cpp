#include "Ostrum/ServerAddress.h"

#include "Ostrum/Debug/Debug.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>

namespace {

// The path of a reference as written (still encoded), split off the way
// Zyr::URI splits it.
std::string encodedPathOf(const std::string& text)
{
    std::size_t start = 0;
    if (!text.empty() && text[0] != '/' && text[0] != '.' && text[0] != '?' && text[0] != '#') {
        const std::size_t stop = text.find_first_of(":/?#");
        if (stop != std::string::npos && text[stop] == ':') {
            start = stop + 1;
            if (text.compare(start, 2, "//") == 0) {
                start = text.find_first_of("/?#", start + 2);
                if (start == std::string::npos) {
                    start = text.size();
                }
            }
        }
    }
    std::size_t stop = text.find_first_of("?#", start);
    if (stop == std::string::npos) {
        stop = text.size();
    }
    return text.substr(start, stop - start);
}

// Writes an encoded path as a decoded path would be written, except that
// escapes of "/" and "." stay as they are: they are data, never separators
// or dot segments. Escapes were validated when the reference was parsed.
std::string normalisedEncodedPath(const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == '%' && i + 2 < path.size()) {
            std::string byte;
            Zyr::URI::decode(path.substr(i, 3), byte);
            if (byte == "/" || byte == ".") {
                out += path.substr(i, 3);
            } else {
                Zyr::URI::encode(byte, Zyr::URI::RESERVED_PATH, out);
            }
            i += 3;
        } else {
            Zyr::URI::encode(path.substr(i, 1), Zyr::URI::RESERVED_PATH, out);
            ++i;
        }
    }
    return out;
}

} // namespace

ServerAddress::ServerAddress(boost::shared_ptr<Zyr::URI> uri)
    : uri_(std::move(uri))
{
}

ServerAddress::~ServerAddress() = default;

ServerAddressPtr ServerAddress::make(const std::string& text)
{
    try {
        const auto uri = boost::make_shared<Zyr::URI>(text);
        if (!validateUri(uri)) {
            return {};
        }
        return boost::make_shared<ServerAddress>(uri);
    } catch (...) {
        Zyr::logLastExceptionInfo("ServerAddress",
                                  fmt::format("Could not parse uri: {0}", Zyr::URI::maskUserInfo(text)), ZYR_LOCATION);
    }
    return {};
}

bool ServerAddress::validateUri(const boost::shared_ptr<Zyr::URI>& uri)
{
    return !uri->getHost().empty();
}

std::string ServerAddress::getHostName() const
{
    return uri_ ? uri_->getHost() : std::string();
}

std::uint16_t ServerAddress::getPortNumber() const
{
    return uri_ ? uri_->getPort() : 0;
}

std::string ServerAddress::toString() const
{
    return uri_ ? uri_->toString() : std::string();
}

std::string ServerAddress::makeURL(const std::string& path) const
{
    if (!uri_) {
        return path;
    }
    try {
        const Zyr::URI reference(path);
        Zyr::URI target(*uri_);
        // Scheme, authority, query and fragment resolve as usual; the path is
        // resolved below on its encoded form.
        target.resolve(reference);
        // The login carries the credentials: a request URL never does.
        target.userInfo_.clear();

        std::string basePath;
        Zyr::URI::encode(uri_->getPath(), Zyr::URI::RESERVED_PATH, basePath);
        const std::string referencePath = normalisedEncodedPath(encodedPathOf(path));
        const bool hasScheme = !target.getScheme().empty();
        std::string resolvedPath;
        if (!reference.getScheme().empty() || !reference.getHost().empty()) {
            resolvedPath = Zyr::URI::withoutDotSegments(referencePath, true, hasScheme);
        } else if (referencePath.empty()) {
            resolvedPath = basePath;
        } else if (referencePath[0] == '/') {
            resolvedPath = Zyr::URI::withoutDotSegments(referencePath, true, hasScheme);
        } else {
            resolvedPath = Zyr::URI::mergedPath(basePath, referencePath, hasScheme);
        }
        return target.toStringWithEncodedPath(resolvedPath);
    } catch (...) {
        Zyr::logLastExceptionInfo("ServerAddress",
                                  fmt::format("Could not make URL: {0}", Zyr::URI::maskUserInfo(path)), ZYR_LOCATION);
    }
    Zyr::URI base(*uri_);
    base.userInfo_.clear();
    return base.toString();
}

std::string ServerAddress::getCookiePath() const
{
    return "/";
}

Zyr::URI ServerAddress::getURI() const
{
    return uri_ ? *uri_ : Zyr::URI();
}

bool ServerAddress::equals(const ServerAddressPtr& other) const
{
    return other && *this == *other;
}

bool ServerAddress::operator==(const ServerAddress& other) const
{
    if (uri_ && other.uri_) {
        return uri_->equals(*other.uri_);
    }
    return !uri_ && !other.uri_;
}
