#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"

#include "Ostrum/Debug/Channel.h"
#include "Pontrel/Managers/WorkspaceOpener.h"

#include <QtCore/QUrl>

bool isWebAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool openWebAddress(Pontrel::WorkspaceOpener& opener, const std::string& address, const char* channel)
{
    if (!isWebAddress(address)) {
        ZYR_WARN(channel, "Not opening the server address {0}: not an http or https address", address);
        return false;
    }
    opener.openURL(address);
    return true;
}
