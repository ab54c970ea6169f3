#pragma once
// AuditLog: one open file of audit entries in the audit queue's "Open"
// folder, named by a random UUID and encrypted under KeyType::NodeState.
// Each entry is one JSON object (members in key order, pretty-printed) and a
// line feed. An entry is composed without a lock and then written and
// flushed under the log's mutex before log returns, so entries of several
// threads never interleave and a process killed afterwards leaves the entry
// in the file (the queue turns leftover open files into batches when it is
// made again).
//
// enqueue closes the file into a batch of the queue under the same mutex.
// A writer that took the log before that and reaches the mutex after it
// writes its entry to the queue's current log instead, so a cycle loses no
// entry.
//
// Threads: log and enqueue may be called from any thread. The queue must
// outlive every call (writers hold it while they write).

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Time.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>
#include <string>

class AuditLogQueue;
class OutputStream;

class AuditLog {
public:
    // The kinds of audited actions; the value travels as its wire name.
    enum ActionType : int {
        FileView = 1,
        FileEmail = 2,
        FileOpenIn = 3,
        Login = 4,
        Suspend = 5,
        Resume = 6,
        Launch = 7,
        LibraryOpen = 8,
        FolderOpen = 9,
        Search = 10,
        DocumentCreatedInLibrary = 11,
        DocumentUpdatedInLibrary = 12,
        DocumentMovedIntoLibrary = 13,
        FileEmailWarn = 14,
        FileOpenInWarn = 15,
        FormNew = 16,
        FormDiscard = 17,
        FormSubmit = 18,
        FormOpenSubmitted = 19,
        FormReassigned = 20,
    };

    // The wire name of every action type; fixed at start-up and only read
    // afterwards, from any thread.
    static const std::map<ActionType, std::string> actionTypeStrings;
    // The wire name, or the empty text for a value not in the table.
    static std::string wireName(ActionType type);

    // Creates the file (it must not exist yet) in the open folder;
    // LocalStorage::FileOpenError when it cannot be created.
    AuditLog(AuditLogQueue& queue, const boost::filesystem::path& openFolder);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // Appends one entry; either node may be empty.
    void log(Time::UTCTimePoint time, ActionType type, const std::string& message, const NodeIDPtr& channelNode,
             const NodeIDPtr& library);
    // Closes the file and hands it to the queue as a batch (or deletes it
    // when it holds no entry). Later calls do nothing.
    void enqueue();

    const boost::filesystem::path& getPath() const { return path_; }

private:
    // Writes and flushes the text while the file is open; false once the
    // log has been handed to the queue.
    bool append(const std::string& text);

    AuditLogQueue& queue_;
    const boost::filesystem::path path_;
    boost::shared_ptr<OutputStream> logFile_;
    std::mutex mutex_;
};

using AuditLogPtr = boost::shared_ptr<AuditLog>;
