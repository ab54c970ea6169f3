#pragma once
// ServerAddress: the URI of the server the client signs in to, made from the
// text the user or the configuration gives. Never changed after make, so
// shared pointers to it may be read from any thread.

#include "Ostrum/URI.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class ServerAddress;
using ServerAddressPtr = boost::shared_ptr<ServerAddress>;

class ServerAddress {
public:
    explicit ServerAddress(boost::shared_ptr<Zyr::URI> uri);
    virtual ~ServerAddress();

    // Empty when the text does not parse or names no host; a parse error is
    // logged with any user information in the text masked. User information
    // in the text is kept (toString shows it) but never reaches a request
    // URL.
    static ServerAddressPtr make(const std::string& text);
    static bool validateUri(const boost::shared_ptr<Zyr::URI>& uri);

    std::string getHostName() const;
    std::uint16_t getPortNumber() const;
    std::string toString() const;
    // The full URL of a request path on this server, without user
    // information (the login carries the credentials). The path is resolved
    // in its encoded form: escapes such as "%2F" or "%2E" stay escapes and
    // never act as separators or dot segments. On error: logged (masked),
    // and the server's own URL, also without user information, is returned.
    std::string makeURL(const std::string& path) const;
    std::string getCookiePath() const;
    Zyr::URI getURI() const;

    bool equals(const ServerAddressPtr& other) const;
    bool operator==(const ServerAddress& other) const;
    bool operator!=(const ServerAddress& other) const { return !(*this == other); }

private:
    boost::shared_ptr<Zyr::URI> uri_;
};
