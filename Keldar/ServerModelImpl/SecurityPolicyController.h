#pragma once
// ServerModel::SecurityPolicyController: fetches the server's security
// policy and makes it the current policy of the server configuration.
//
// The fetch is conditional on the ETag of the stored policy ("If-None-Match")
// and starts at once, outside the server's request queue, so it also goes
// out while the session counts as offline. At most one fetch is in flight:
// updateSecurityPolicy hands out the pending request until it closes. An
// accepted policy is saved with the reply's ETag and announced with
// AppEvents::SecurityPolicyChanged; a 304, a failure or an unchanged policy
// leave the stored policy and its ETag as they were. Accepting also keeps
// the first server policy's encryption setting, stores the credentials again
// when the sign-in settings change, and queues acknowledgements for the
// read-only documents of channels that newly allow two-way sync.
//
// It keeps only a weak reference to the session; handlers hold it weakly.
// Any thread may call; the reply is handled on the thread that closes the
// request. Always held in a shared pointer (made with boost::make_shared).

#include "Keldar/Generated/ServerModel/SecurityPolicyControllerBase.h"
#include "Keldar/JSON/JsonWrapper.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <mutex>

namespace ServerModel {

class SecurityPolicyController : public SecurityPolicyControllerBase,
                                 public boost::enable_shared_from_this<SecurityPolicyController> {
public:
    static constexpr int TimeoutSeconds = 30;

    explicit SecurityPolicyController(const boost::shared_ptr<::Server>& server);
    virtual ~SecurityPolicyController();

    // Starts a fetch, or returns the one in flight; null without a server.
    // Callers may connect their own slots to the returned request.
    RequestPtr updateSecurityPolicy();
    // Accepts one parsed policy reply of the request; the fetch's own JSON
    // handler calls it.
    void handleSecurityPolicyResponse(const RequestPtr& request, const JsonWrapperPtr& reply);
    // Hands the version-1 read-only documents of every channel whose
    // "allowTwoWaySync" went from false to true to the sync controller.
    void queueLegacyAcksForPolicyChanges(const boost::shared_ptr<const ::SecurityPolicy>& oldPolicy,
                                         const boost::shared_ptr<const ::SecurityPolicy>& newPolicy);

private:
    void requestClosed(const RequestPtr& request);

    std::recursive_mutex pendingMutex_;
    RequestPtr pendingRequest;
};

using SecurityPolicyControllerPtr = boost::shared_ptr<SecurityPolicyController>;

} // namespace ServerModel
