/*
 * Composes audit entries as text and appends them to one encrypted file, under a mutex that
 * closing the file takes too. Whether logFile_ is set decides everything: the constructor sets it,
 * enqueue drops it and nothing sets it again, so a closed log stays closed. When append reports
 * this with false, log turns to the queue for its current log.
 */
#include "Keldar/Security/AuditLog.h"

#include "Keldar/Application.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Util/Geolocation.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/UUID.h"

namespace {

const char* const kAuditLogChannel = "AuditLog";

// The title of the node the installed factory gives, or the empty text.
std::string auditNodeTitle(const NodeIDPtr& id)
{
    const NodePtr node = NodeFactory::sharedPtr()->getNode(id);
    return node ? node->getTitle() : std::string();
}

// The device's position when the current server's policy allows collecting
// it; 0, 0 otherwise.
Coordinates auditLocation()
{
    Coordinates location;
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return location;
    }
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    if (policy && policy->getAllowLocationDataCollection()) {
        location = Geolocation::sharedInstance().getCurrentLocation();
    }
    return location;
}

} // namespace

// A new ActionType needs a row here too: without one its entries are still written, but with an
// empty actionType.
const std::map<AuditLog::ActionType, std::string> AuditLog::actionTypeStrings = {
    {FileView, "file_view"},
    {FileEmail, "file_email"},
    {FileOpenIn, "file_open_in"},
    {Login, "login"},
    {Suspend, "suspend"},
    {Resume, "resume"},
    {Launch, "launch"},
    {LibraryOpen, "library_open"},
    {FolderOpen, "folder_open"},
    {Search, "search"},
    {DocumentCreatedInLibrary, "documentCreatedInLibrary"},
    {DocumentUpdatedInLibrary, "documentUpdatedInLibrary"},
    {DocumentMovedIntoLibrary, "documentMovedIntoLibrary"},
    {FileEmailWarn, "file_email_warn"},
    {FileOpenInWarn, "file_open_in_warn"},
    {FormNew, "form_new"},
    {FormDiscard, "form_discard"},
    {FormSubmit, "form_submit"},
    {FormOpenSubmitted, "form_open_submitted"},
    {FormReassigned, "form_reassigned"},
};

std::string AuditLog::wireName(ActionType type)
{
    const auto found = actionTypeStrings.find(type);
    return found == actionTypeStrings.end() ? std::string() : found->second;
}

AuditLog::AuditLog(AuditLogQueue& queue, const boost::filesystem::path& openFolder)
    : queue_(queue), path_(openFolder / UUID::makeRandom().toString())
{
    logFile_ = LocalStorage().openWrite(path_, Zyr::Crypto::KeyType::NodeState, path_, LocalStorage::CreateNew);
}

// Dropping a log without enqueue makes no batch and leaves its file in the open folder.
AuditLog::~AuditLog() = default;

void AuditLog::log(Time::UTCTimePoint time, ActionType type, const std::string& message,
                   const NodeIDPtr& channelNode, const NodeIDPtr& library)
{
    // The location and the node titles come from other components, so they are fetched before any
    // log's mutex is taken.
    const Coordinates location = auditLocation();
    JsonWriter entry;
    entry.write("timestamp", time);
    entry.write("latitude", location.latitude);
    entry.write("longitude", location.longitude);
    entry.write("actionType", wireName(type));
    entry.write("actionMessage", message);
    // An empty node leaves out both of its members; an id the factory does not know is still
    // written, with an empty title.
    if (channelNode) {
        entry.write("channelNode", channelNode->getValue());
        entry.write("channelNodeTitle", auditNodeTitle(channelNode));
    }
    if (library) {
        entry.write("library", library->getValue());
        entry.write("libraryTitle", auditNodeTitle(library));
    }
    const std::string text = entry.getString() + "\n";

    // The mutex is free again once append returns, so the queue is asked for another log with no
    // lock held.
    if (append(text)) {
        return;
    }
    // A cycle closed this log after the writer took it: the entry goes to
    // the log that is current now.
    for (;;) {
        // Another cycle may close this log as well before append reaches its mutex, so one retry
        // would not be enough. The text is reused as composed, and the entry keeps its original
        // timestamp.
        const AuditLogPtr current = queue_.getCurrentLog();
        if (!current || current->append(text)) {
            return;
        }
    }
}

bool AuditLog::append(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the mutex, so enqueue cannot close the stream between this test and the write.
    if (!logFile_) {
        return false;
    }
    logFile_->get() << text;
    logFile_->flush();
    if (!logFile_->good()) {
        ZYR_ERROR(kAuditLogChannel, "Could not write an audit entry to {0}", path_.string());
    }
    return true;
}

void AuditLog::enqueue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!logFile_) {
        return;
    }
    // The last holder of the stream closes the file; only this log holds it.
    logFile_.reset();
    // The mutex stays held while the batch is made, so a late writer waits here and then finds the
    // log closed.
    queue_.processAndEnqueue(path_, JsonWrapperPtr());
    // Comes last: if making the batch throws, the file is still in the open folder.
    Zyr::filesystem::remove(path_);
}
