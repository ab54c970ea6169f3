#pragma once
// ServerConfig: the configuration of one server, part of the client
// configuration. Abstract: this is the part the stored credentials reach.
// Any thread may call it.

#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include <boost/shared_ptr.hpp>

#include <string>

class ServerConfig {
public:
    ServerConfig() = default;
    virtual ~ServerConfig();
    ServerConfig(const ServerConfig&) = delete;
    ServerConfig& operator=(const ServerConfig&) = delete;

    // The key of this server's keychain entry ("ServerConfig-{0}-{1}"):
    // made on first use, saved with the configuration, never changed after.
    virtual std::string getKeychainKey() = 0;
    // The server's policy, read-only.
    virtual SecurityPolicyConstPtr getSecurityPolicy() const = 0;
};

using ServerConfigPtr = boost::shared_ptr<ServerConfig>;
