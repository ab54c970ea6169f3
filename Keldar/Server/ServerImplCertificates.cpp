// The server certificate the session remembers (the configuration's
// "SavedCert") and the trust manager's decisions about presented ones.

#include "Keldar/Server/SSLCertSummary.h"
#include "Keldar/Server/SSLValidationInfo.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/TrustManager.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"

#include <fmt/format.h>

namespace {

const char* const kServerCertificatesChannel = "Server";

} // namespace

SSLCertSummaryPtr ServerImpl::getSavedCert() const
{
    const ServerConfigPtr config = config_.get();
    return config ? config->getSavedCert() : SSLCertSummaryPtr();
}

void ServerImpl::saveCert(const SSLCertSummaryPtr& cert)
{
    ZYR_DEBUG(kServerCertificatesChannel, "Remembering certificate {0}", fmt::ptr(cert.get()));
    if (const ServerConfigPtr config = config_.get()) {
        config->setSavedCert(cert);
        config->save();
    }
}

void ServerImpl::clearSavedCert()
{
    ZYR_DEBUG(kServerCertificatesChannel, "Forgetting certificate");
    if (const ServerConfigPtr config = config_.get()) {
        config->setSavedCert({});
        config->save();
    }
}

bool ServerImpl::acceptCert(const SSLValidationInfoPtr& info)
{
    return trustManager_->acceptCert(info);
}

void ServerImpl::acceptCertAsync(const SSLValidationInfoPtr& info, const std::function<void(bool)>& callback)
{
    // A decision may ask the user, so it is taken off the caller's thread;
    // a session that is gone by then decides nothing and calls nobody.
    const boost::weak_ptr<ServerImpl> weakSelf = shared_from_this();
    WorkQueue::sharedInstance().performOnWorkerThread([weakSelf, info, callback] {
        const ServerImplPtr self = weakSelf.lock();
        if (!self) {
            return;
        }
        const bool accepted = self->trustManager_->acceptCert(info);
        if (callback) {
            callback(accepted);
        }
    });
}
