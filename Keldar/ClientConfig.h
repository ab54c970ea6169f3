#pragma once
// ClientConfig: the program's configuration, owning the configurations of
// the servers it knows. Abstract: this is the part the key list reaches.
// Any thread may call it.

#include "Keldar/ServerConfig.h"

#include <boost/shared_ptr.hpp>

class ClientConfig {
public:
    ClientConfig() = default;
    virtual ~ClientConfig();
    ClientConfig(const ClientConfig&) = delete;
    ClientConfig& operator=(const ClientConfig&) = delete;

    // The configuration of the current server, or empty when there is none.
    virtual ServerConfigPtr getCurrentServerConfig() const = 0;
};

using ClientConfigPtr = boost::shared_ptr<ClientConfig>;
