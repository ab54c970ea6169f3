#include "Keldar/Data/LinkDocumentManager.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/URI.h"

bool LinkDocumentManager::validateUniversalLinkHost(const std::string& host)
{
    const std::string lowerHost = StringUtil::toLower(host);
    Application& app = *getApp();
    if (!ClientConfig::isFirstRun() || app.isDataStoreAvailable()) {
        const ServerConfigPtr config = app.getCurrentServerConfig();
        if (!config) {
            return true;
        }
        const boost::shared_ptr<ServerAddress> address = config->getServerAddress();
        if (!address) {
            return true;
        }
        const Zyr::URI link("https://" + lowerHost);
        if (link != address->getURI()) {
            app.showDialogErrorMessage("Invalid Link", "The link is for the server " + link.toString()
                                                           + ", whereas this app is configured for "
                                                           + address->toString());
            return false;
        }
        return true;
    }
    const boost::shared_ptr<ServerAddress> address = ServerAddress::make("https://" + lowerHost);
    if (!address) {
        return false;
    }
    const ServerConfigPtr config = ServerConfig::make(address);
    if (!config) {
        return false;
    }
    const boost::shared_ptr<ClientConfig> clientConfig = app.getClientConfig();
    clientConfig->setCurrentServerConfig(config, true);
    clientConfig->save();
    return true;
}
