#pragma once
// The watcher of one externally edited working copy, made by
// Zyr::filesystem::FileWatcher::construct. Three pieces:
//  - Zyr::filesystem::FileWatcherOSX, owned by the document;
//  - FileWatcherOSXInternal, the poller: every 0.5 s it reads the copy's
//    modification time (stat, nanoseconds) and reports a later one;
//  - FileWatcherDelegateObject, which forwards those reports to the watcher
//    and polls, more slowly, for the processes that hold the copy
//    (ProcessHolderScan). A holder seen and gone reports a close, once; no
//    holder in the first eleven polls ends polling silently.
//
// Threads: every timer of every watch runs on one process-wide watcher
// thread (Boost.Asio), so the change notices come from there; timed polls
// run on the worker pool, at most one at a time per watch (currentlyPolling);
// a poll asked for by a cleanup check runs on the caller's thread. start,
// stop and checkForCleanup may be called from any thread. The platform
// pieces reach the watcher and the document only weakly: a notice found
// after either is gone is dropped. Polling may outlive stop.
//
// A save that renames a new file over the copy is seen too: the check stats
// the path, not an open file.

#include "Keldar/Data/FileWatcher.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/ProcessHolderScan.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class FileWatcherDelegateObject;
class FileWatcherOSXInternal;

namespace Zyr::filesystem {

class FileWatcherOSX : public FileWatcher, public boost::enable_shared_from_this<FileWatcherOSX> {
public:
    // The pace of every watch made from then on, and where holders are
    // looked up; process-wide so tests can scale it down.
    struct Settings {
        std::chrono::milliseconds checkInterval{500};
        std::chrono::milliseconds firstPoll{2000};
        std::chrono::milliseconds pollInterval{10000};
        std::chrono::milliseconds extraPoll{1000};
        // Polling without any holder ends when retries exceed this.
        std::int64_t maxRetries = 9;
        boost::filesystem::path procRoot = "/proc";
    };
    static void setSettings(const Settings& settings);
    static Settings getSettings();

    // Not started; lowers the "FileWatcherOSX" channel from WARN or above
    // to DEBUG, so the per-process lines of the holder scans are logged.
    static boost::shared_ptr<FileWatcherOSX> make(const boost::shared_ptr<EditableDocument>& document);
    ~FileWatcherOSX() override;

    // Begins watching; when already watching, runs a cleanup check instead.
    void start() override;
    // Ends the modification checks and runs a cleanup check.
    void stop() override;
    void checkForCleanup() override;

    bool isStarted() const;
    // The holder polls this watch's delegate has finished (for tests).
    int pollsRun() const;
    // The modification checks this watch has finished (for tests).
    int checksRun() const;

private:
    FileWatcherOSX(const boost::shared_ptr<EditableDocument>& document, std::string filePath);

    const boost::weak_ptr<EditableDocument> document_;
    mutable std::mutex mutex_;
    boost::shared_ptr<FileWatcherOSXInternal> poller;
    const std::string filePath;
    bool started = false;
};

} // namespace Zyr::filesystem

// Reads the watched path's modification time on its timer and reports a
// later one to its delegate.
class FileWatcherOSXInternal : public boost::enable_shared_from_this<FileWatcherOSXInternal> {
public:
    // Nanoseconds since 1970.
    using Date = std::int64_t;

    // The checks start at once, every interval.
    static boost::shared_ptr<FileWatcherOSXInternal> init(std::chrono::milliseconds interval);
    ~FileWatcherOSXInternal();

    void setDelegate(const boost::shared_ptr<FileWatcherDelegateObject>& delegate);
    boost::shared_ptr<FileWatcherDelegateObject> getDelegate() const;
    // Makes the path the one checked and stores its time when it has one.
    void watchFileAtURL(const std::string& path);
    // Forgets the path and ends the checks.
    void stopWatchingFileAtURL(const std::string& path);
    static boost::optional<Date> modificationDateForURL(const std::string& path);
    void checkForUpdates();
    int checksRun() const { return checks_.load(); }

private:
    explicit FileWatcherOSXInternal(std::chrono::milliseconds interval);
    void startWatching();
    void schedule();

    struct Timer;

    mutable std::mutex mutex_;
    std::map<std::string, Date> fileModificationDates;
    boost::shared_ptr<FileWatcherDelegateObject> delegate;
    std::string path;
    const std::chrono::milliseconds interval_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> checks_{0};
    boost::shared_ptr<Timer> timer_;
};

// Forwards change reports to the watcher and polls for the copy's holders.
class FileWatcherDelegateObject : public boost::enable_shared_from_this<FileWatcherDelegateObject> {
public:
    // Schedules the first poll and arms the poll timer.
    static boost::shared_ptr<FileWatcherDelegateObject> initWithCPPInstance(
        const boost::shared_ptr<Zyr::filesystem::FileWatcherOSX>& watcher, const std::string& filePath,
        const Zyr::filesystem::FileWatcherOSX::Settings& settings);

    void fileDidChangeAtURL(const std::string& path);
    // A poll at once on this thread, when polling goes on and a holder was
    // seen; otherwise nothing.
    void checkForCleanup();
    // Timer target: the poll on the worker pool.
    void pollFile();
    void pollFileInBackground();
    boost::optional<std::set<std::string>> pidsAccessingPath(const std::string& path) const;
    std::string getProcessNameForPid(long pid) const;
    void createPollTimer();
    void destroyPollTimer();

    bool isPolling() const { return filePoller.load(); }
    bool isProcessAttached() const { return processAttached.load(); }
    int pollsRun() const { return polls_.load(); }

private:
    FileWatcherDelegateObject(const boost::shared_ptr<Zyr::filesystem::FileWatcherOSX>& watcher,
                              std::string filePath, const Zyr::filesystem::FileWatcherOSX::Settings& settings);
    void runAfter(std::chrono::milliseconds delay, bool pollTimer);

    const boost::weak_ptr<Zyr::filesystem::FileWatcherOSX> m_handlerInstance;
    // Set while polling goes on; each arming of the poll timer has a number,
    // and only the latest one's firing polls.
    std::atomic<bool> filePoller{false};
    std::atomic<std::uint64_t> pollTimerGeneration_{0};
    const std::string filePath;
    std::atomic<bool> processAttached{false};
    std::atomic<std::int64_t> retries{0};
    std::atomic_flag currentlyPolling = ATOMIC_FLAG_INIT;
    std::atomic<int> polls_{0};
    const Zyr::filesystem::FileWatcherOSX::Settings settings_;
    const ProcessHolderScan scan_;
};
