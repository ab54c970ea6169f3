#pragma once
// LogFileManager: takes every formatted log line of the process and writes
// it, from one thread of its own, to the system log and to the current log
// file under <folder>/current; closed files wait in "pending" for upload and
// go to "uploaded" afterwards (at most six files in each). There is one per
// process, made by the first log line; after shutdown there is none for the
// rest of the process. Every operation may be called from any thread.

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class LogFileManager {
public:
    virtual ~LogFileManager() = default;

    // Queues the line; never waits for disk. Dropped after shutdown.
    virtual void log(const std::string& line) = 0;
    // Creates the folders and opens the first current file; throws when a
    // folder cannot be created. Lines before init reach the system log only.
    virtual void init(const boost::filesystem::path& folder) = 0;
    // Final for the process; with join, waits for the log thread to end.
    virtual void shutdown(bool join) = 0;
    // Closes the current file into "pending", opens a new one and returns
    // the pending files, ascending by path.
    virtual std::vector<boost::filesystem::path> flushCurrentFileAndGetPendingUploads() = 0;
    // Moves an uploaded file from "pending" into "uploaded".
    virtual void onFileSucceededUpload(const boost::filesystem::path& file) = 0;
    // Shuts down, waiting a moment at most for the log thread to write the
    // lines it holds, and returns the most recent log text.
    virtual std::string onCrash() = 0;
    virtual void onBackground() = 0;
    virtual void onResumeFromBackground() = 0;
    // Up to about 50000 bytes of the newest log text, oldest first.
    virtual std::string getMostRecentLogLines() = 0;

    // The process manager, made on first use; empty once shut down.
    static boost::shared_ptr<LogFileManager> get();
    // Puts another manager in place (a test double) and returns the one
    // that was there.
    static boost::shared_ptr<LogFileManager> exchangeInstance(boost::shared_ptr<LogFileManager> manager);
};
