// The session's audit log: writing entries, turning view notifications into
// entries, and the periodic job that sends the audit queue and refreshes
// the security policy.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/Scheduler.h"

namespace {

// Writes audit entries for the session and runs the repeating job that sends them. View
// notifications are mapped to an action type and end in the same write call, which drops the entry
// if the policy forbids auditing or no data store is available. The job sends the queue, refreshes
// the policy and then arms its own next run through the scheduler. An atomic flag shared by the
// job and its scheduled functor keeps a second timer from being armed while one waits.
const char* const kServerAuditChannel = "Server";

template <class T>
bool auditIdIsOfType(const NodeID& id)
{
    return id.getType() == NodeIDConcreteType<T>::type();
}

} // namespace

void ServerImpl::writeAuditLogEntry(AuditLog::ActionType type, const std::string& message,
                                    const NodeIDPtr& channelNode, const NodeIDPtr& library)
{
    // A session without a policy fails here, before anything is written.
    if (!getSecurityPolicy()->getAllowAuditLogging()) {
        return;
    }
    const boost::shared_ptr<DataStore> store = isDataStoreAvailable() ? getDataStore() : nullptr;
    if (!store) {
        ZYR_DEBUG(kServerAuditChannel, "Tried to write an audit log message before the datastore was available.");
        return;
    }
    // Held for the whole write: the log reaches its queue.
    const boost::shared_ptr<AuditLogQueue> queue = store->getAuditLogQueue();
    queue->getCurrentLog()->log(Time::currentUTCTime(), type, message, channelNode, library);
}

void ServerImpl::nodeWasViewed(const NodeIDPtr& id, NodeViewedAction action, const std::string& message)
{
    if (!id) {
        return;
    }
    // May be null. A library is logged by its id alone, so the null check waits until after that
    // case.
    const NodePtr node = NodeFactory::sharedPtr()->getNode(id);

    if (auditIdIsOfType<NodeIDTypes::Library_type>(*id)) {
        writeAuditLogEntry(AuditLog::LibraryOpen, message, NodeIDPtr(), id);
        return;
    }
    // A notebook file counts only if its node resolves and has a channel parent, so an unresolved
    // one is dropped silently here, while the other three types go on to the error below.
    const bool channelContent = auditIdIsOfType<NodeIDTypes::ChannelNode_type>(*id)
        || auditIdIsOfType<NodeIDTypes::BrowseChannelNode_type>(*id)
        || auditIdIsOfType<NodeIDTypes::PdfAttachment_type>(*id)
        || (auditIdIsOfType<NodeIDTypes::NotebookFile_type>(*id) && node && node->hasChannelParent());
    if (!channelContent) {
        return;
    }
    if (!node) {
        ZYR_ERROR("RecentGroupFactory",
                  "Received a nodeWasViewed message for a nodeID ({0}) that isn't available from NodeFactory! Will "
                  "not write it to the audit log",
                  id->toString());
        return;
    }
    AuditLog::ActionType type;
    switch (action) {
    case NodeViewedAction::View:
        // Only a plain view tells folders from files; the other actions map to one type each.
        type = node->isFolder() ? AuditLog::FolderOpen : AuditLog::FileView;
        break;
    case NodeViewedAction::Email:
        type = AuditLog::FileEmail;
        break;
    case NodeViewedAction::OpenIn:
        type = AuditLog::FileOpenIn;
        break;
    case NodeViewedAction::EmailWarning:
        type = AuditLog::FileEmailWarn;
        break;
    case NodeViewedAction::OpenInWarning:
        type = AuditLog::FileOpenInWarn;
        break;
    default:
        return;
    }
    writeAuditLogEntry(type, message, id, NodeIDPtr());
}

void ServerImpl::sendAuditLogsAndUpdateSecurityPolicies()
{
    // Returning here also skips the re-arming at the end, so the chain stops until something calls
    // this again, as the session does on coming online with a data store.
    if (!isDataStoreAvailable()) {
        ZYR_WARN(kServerAuditChannel, "DataStore is not available on Server: {0} -- aborting send of audit logs.",
                 static_cast<const Server&>(*this));
        return;
    }
    try {
        const Time::SteadyTimePoint now = Time::currentSteadyTime();
        // In the foreground each run is due. In the background the interval must have fully
        // passed: were it 600 s with the last attempt at 1000 s, a run at 1600 s would skip and
        // one at 1601 s would go ahead.
        const bool due = !getApp()->isBackgrounded()
            || lastAuditLogSendTime_.load() + AuditLogBackgroundInterval < now;
        if (due) {
            // Set before the token check, so an attempt without an online session also restarts
            // the background interval.
            lastAuditLogSendTime_ = now;
            const AuthTokenPtr token = getMiddlewareTokenController()->getToken();
            if (token->isOnlineAuthenticated()) {
                getDataStore()->getAuditLogQueue()->cycleLog();
                getDataStore()->getAuditLogQueue()->sendQueue();
                getSecurityPolicyController()->updateSecurityPolicy();
            }
        }
    } catch (...) {
        // Swallowed so that a failed send still reaches the re-arming below.
        ZYR_LOG_EXCEPTION(kServerAuditChannel, "Unexpected error sending audit logs");
    }
    // One chain per session: a call while a run waits only does the work.
    if (!auditRunPending_.exchange(true)) {
        scheduler_.in(AuditLogResendDelay, ScheduleAuditLogAndSecurityPolicySync(getHandle()));
    }
}

void ServerImpl::ScheduleAuditLogAndSecurityPolicySync::operator()() const
{
    try {
        if (const boost::shared_ptr<Server> server = getServer()) {
            if (const ServerImplPtr session = boost::dynamic_pointer_cast<ServerImpl>(server)) {
                // Cleared before the work, because the call below arms the next run only if it
                // finds the flag false; left set, the chain would end after one run.
                session->auditRunPending_ = false;
            }
            server->sendAuditLogsAndUpdateSecurityPolicies();
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION("ScheduleAuditLogSync", "Unexpected exception in ScheduleAuditLogSync");
    }
}
