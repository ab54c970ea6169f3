#pragma once
// LogFileManagerImpl: the log-file manager of the process. log() only pushes
// onto a queue; the log thread writes each line to the system log and, when
// a file is open, appends it to the current file and flushes at once, so the
// file is complete if the process dies. Rotation, upload bookkeeping and
// reads of log text come from other threads and are serialised with the
// writing of a line by one recursive file lock.
//
// The log folder is created with mode 0700, or made so at init when it
// exists open to others, and log files get mode 0600: they hold every log
// line in plain text. Files are named after the local
// time of their creation, but folders are trimmed and read by modification
// time (name as tie-break), which stays in order across a daylight-saving
// change.

#include "Ostrum/ConcurrentQueue.h"
#include "Ostrum/Debug/LogFileManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class LogFileManagerImpl : public LogFileManager {
public:
    static constexpr std::uint64_t maxFilesPerFolder = 6;
    static constexpr std::uint64_t maxRecentBytes = 50000;
    // How long a crash waits for the log thread to write the lines it has.
    static constexpr std::chrono::seconds crashHandOverWait{1};

    // Set by the first shutdown and never cleared.
    static std::atomic<bool> isShutdown;

    LogFileManagerImpl();
    ~LogFileManagerImpl() override;
    LogFileManagerImpl(const LogFileManagerImpl&) = delete;
    LogFileManagerImpl& operator=(const LogFileManagerImpl&) = delete;

    void log(const std::string& line) override;
    void init(const boost::filesystem::path& folder) override;
    void shutdown(bool join) override;
    std::vector<boost::filesystem::path> flushCurrentFileAndGetPendingUploads() override;
    void onFileSucceededUpload(const boost::filesystem::path& file) override;
    std::string onCrash() override;
    void onBackground() override;
    void onResumeFromBackground() override;
    std::string getMostRecentLogLines() override;

private:
    class FileStream;

    void logLoop();
    void logMessage(const std::string& line);
    void flushLogQueue();
    void makeNewCurrentFile();
    void flushCurrentFile();
    void moveFileToDir(const boost::filesystem::path& file, const boost::filesystem::path& folder);
    std::vector<boost::filesystem::path> getFilesInDir(const boost::filesystem::path& folder);
    std::vector<boost::filesystem::path> getAllFiles();
    static std::string newFilename();
    // To the system log and standard error, never through the log channels.
    static void printError(const std::string& text) noexcept;

    // An empty entry tells the log thread to end once the lines before it
    // are written.
    Zyr::ConcurrentQueue<std::optional<std::string>> queue_;
    std::thread logThread_;
    // Set by the log thread as it ends.
    std::mutex loopEndMutex_;
    std::condition_variable loopEnded_;
    bool loopEnd_ = false;
    boost::filesystem::path root_;
    boost::filesystem::path currentFolder_;
    boost::filesystem::path pendingFolder_;
    boost::filesystem::path uploadedFolder_;
    boost::filesystem::path currentFile_;
    std::unique_ptr<FileStream> stream_;
    std::recursive_mutex fileLock_;
};
