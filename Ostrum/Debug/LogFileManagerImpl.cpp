/*
 * Carries log lines from the callers to disk: log() queues a line, the log thread takes it, and
 * logMessage writes it to the system log and the open file. Rotation closes that file, moves it
 * from current to pending and opens the next; each move also trims the folder it moves into. An
 * empty queue entry ends the thread, and the shutdown flag turns later lines away. The file lock
 * is recursive because the rotation steps take it again as they call each other. Failures caught
 * here go to printError, since a report through the log channels could end up in this same queue.
 */
#include "Ostrum/Debug/LogFileManagerImpl.h"

#include "Ostrum/FileSystem.h"
#include "Ostrum/PosixTime.h"

#include "Halvik/Util/SystemLog.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace fs = boost::filesystem;

// Shared by all managers: shutting one down also stops the others from taking lines, and their own
// shutdown then returns at once.
std::atomic<bool> LogFileManagerImpl::isShutdown{false};

// The open current log file: written with mode 0600, each line appended
// with one write so that it reaches the file at once.
class LogFileManagerImpl::FileStream {
public:
    // A file of the same name is emptied, not continued. A failed open does not throw; it leaves a
    // negative descriptor, which isOpen reports.
    explicit FileStream(const fs::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
    }
    ~FileStream() { close(); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    void writeLine(const std::string& line)
    {
        std::string text = line + '\n';
        const char* data = text.data();
        std::size_t left = text.size();
        // A write may take only part of the text: if 4 of 10 bytes go out, data moves on by 4 and
        // the next round writes the other 6. An interrupted call is simply repeated.
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::system_error(errno, std::generic_category(), "write to log file");
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    void close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            // Marks the stream closed, so that the destructor does not close a descriptor number
            // that may by then belong to another file.
            fd_ = -1;
        }
    }

private:
    int fd_;
};

namespace {

std::string diagnostic()
{
    // Describes the exception being handled, so it belongs inside a catch block.
    return boost::current_exception_diagnostic_information(true);
}

// Holds the time read once for each file, so that the sort compares fixed values even while a file
// is still being written.
struct FileAge {
    fs::path path;
    struct timespec modified{};
};

// Oldest first: by modification time, then by file name. Local-time names
// alone repeat an hour at the end of daylight-saving time.
std::vector<FileAge> oldestFirst(const std::vector<fs::path>& files)
{
    std::vector<FileAge> aged;
    aged.reserve(files.size());
    for (const auto& file : files) {
        FileAge age{file, {}};
        struct stat st {};
        // A file that cannot be examined keeps the zero time, so it sorts among the oldest and is
        // trimmed first.
        if (::stat(file.c_str(), &st) == 0) {
            age.modified = st.st_mtim;
        }
        aged.push_back(age);
    }
    // Times of 5 s + 10 ns and 5 s + 20 ns are told apart by the nanoseconds. The full path comes
    // last, for files of one name in different folders.
    std::sort(aged.begin(), aged.end(), [](const FileAge& a, const FileAge& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) {
            return a.modified.tv_sec < b.modified.tv_sec;
        }
        if (a.modified.tv_nsec != b.modified.tv_nsec) {
            return a.modified.tv_nsec < b.modified.tv_nsec;
        }
        if (a.path.filename() != b.path.filename()) {
            return a.path.filename() < b.path.filename();
        }
        return a.path < b.path;
    });
    return aged;
}

} // namespace

LogFileManagerImpl::LogFileManagerImpl()
{
    // Started in the constructor body, when the queue and the other members the thread uses are
    // already constructed.
    logThread_ = std::thread([this] { logLoop(); });
}

LogFileManagerImpl::~LogFileManagerImpl()
{
    shutdown(true);
    // After a shutdown without join (or one made through another manager)
    // the thread may still wait for a line.
    if (logThread_.joinable()) {
        // A mark pushed earlier may be gone, because flushLogQueue drops the marks it meets. If
        // the thread has already ended, this one stays unread and join returns at once.
        queue_.push(std::nullopt);
        logThread_.join();
    }
}

void LogFileManagerImpl::log(const std::string& line)
{
    // A line can pass this test just as shutdown begins and land behind the end mark; the drain in
    // shutdown writes those queued by then.
    if (!isShutdown) {
        queue_.push(line);
    }
}

void LogFileManagerImpl::init(const fs::path& folder)
{
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    // An empty root_ means "not initialised": rotation, upload bookkeeping and reads return early
    // on it.
    root_ = folder;
    currentFolder_ = root_ / "current";
    pendingFolder_ = root_ / "pending";
    uploadedFolder_ = root_ / "uploaded";
    // The files hold every log line in plain text: a folder left open to
    // others by an older release or by hand is closed again.
    for (const auto& f : {root_, currentFolder_, pendingFolder_, uploadedFolder_}) {
        // The root comes first in the list, so it is closed to others before the folders inside it
        // are made.
        Zyr::filesystem::create_private_directories(f);
        Zyr::filesystem::restrict_to_owner(f);
    }
    // Left by a run that ended without shutdown: never offered for upload.
    for (const auto& file : getFilesInDir(currentFolder_)) {
        // Each move trims "uploaded" to six files: with eight left over and an empty folder, the
        // two oldest are deleted.
        moveFileToDir(file, uploadedFolder_);
    }
    makeNewCurrentFile();
}

void LogFileManagerImpl::shutdown(bool join)
{
    try {
        // The exchange lets one caller through even when several arrive together; the others
        // return without waiting for it to finish.
        if (isShutdown.exchange(true)) {
            return;
        }
        // A thread cannot join itself, so a shutdown made on the log thread goes on without the
        // join.
        if (join && logThread_.joinable() && logThread_.get_id() != std::this_thread::get_id()) {
            // The log thread writes what it has taken and everything queued
            // before the end mark: lines stay in the order they were logged.
            // (Without join the thread may be stuck: no wait.)
            queue_.push(std::nullopt);
            logThread_.join();
        }
        // Lines queued after the end mark, or all of them without join.
        flushLogQueue();
        // Comes after the drain: with the file closed first, the drained lines would reach the
        // system log only.
        flushCurrentFile();
    } catch (...) {
        printError("Error shutting down log system: " + diagnostic());
    }
}

std::vector<fs::path> LogFileManagerImpl::flushCurrentFileAndGetPendingUploads()
{
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    if (root_.empty()) {
        return {};
    }
    // The lock spans rotation and listing, so no other rotation or move in this manager falls
    // between them. A file without lines is rotated too.
    makeNewCurrentFile();
    return getFilesInDir(pendingFolder_);
}

void LogFileManagerImpl::onFileSucceededUpload(const fs::path& file)
{
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    if (root_.empty()) {
        return;
    }
    moveFileToDir(file, uploadedFolder_);
}

std::string LogFileManagerImpl::onCrash()
{
    // The log thread may hold a line it has taken but not yet written, and
    // the file would close under it: let it write what it has and end, but
    // not for long (it may be what is stuck), and never on the log thread.
    // The thread is joined by the destructor.
    try {
        if (!isShutdown && logThread_.joinable() && logThread_.get_id() != std::this_thread::get_id()) {
            queue_.push(std::nullopt);
            std::unique_lock<std::mutex> lock(loopEndMutex_);
            // The wait tests loopEnd_ before it sleeps, so a thread that ended earlier is noticed
            // at once.
            loopEnded_.wait_for(lock, crashHandOverWait, [this] { return loopEnd_; });
        }
    } catch (...) {
        printError("Error waiting for the log thread at a crash: " + diagnostic());
    }
    shutdown(false);
    // Read once shutdown has drained the queue and closed the file; the closed file is still
    // found, because the search covers all folders under the root.
    return getMostRecentLogLines();
}

void LogFileManagerImpl::onBackground()
{
    // The file written so far becomes available for upload, and logging goes on in a new one.
    makeNewCurrentFile();
}

void LogFileManagerImpl::onResumeFromBackground() {}

std::string LogFileManagerImpl::getMostRecentLogLines()
{
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    if (root_.empty()) {
        return {};
    }
    auto files = oldestFirst(getAllFiles());
    std::reverse(files.begin(), files.end());

    std::vector<fs::path> taken;
    std::uint64_t total = 0;
    for (const auto& file : files) {
        boost::system::error_code ec;
        const std::uint64_t size = fs::file_size(file.path, ec);
        // On failure file_size returns the largest integer, which would spoil the sum; such a file
        // counts as 0 and is still tried.
        const std::uint64_t counted = ec ? 0 : size;
        // Files are taken whole, newest first, and the newest whatever its size. With 20000, 25000
        // and 10000 bytes, the first two make 45000; the third would make 55000, so the search
        // stops before it.
        if (!taken.empty() && total + counted > maxRecentBytes) {
            break;
        }
        total += counted;
        taken.push_back(file.path);
    }

    std::string result;
    for (const auto& file : taken) {
        try {
            std::ifstream in(file.string(), std::ios::binary);
            if (!in) {
                throw fs::filesystem_error("open", file,
                                           boost::system::error_code(errno, boost::system::system_category()));
            }
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The list runs from newest to oldest, so putting each file in front leaves the text
            // oldest first. An unreadable file is reported and skipped.
            result.insert(0, content);
        } catch (...) {
            printError("Error reading log file: " + diagnostic());
        }
    }
    return result;
}

void LogFileManagerImpl::logLoop()
{
    for (;;) {
        // The try stands inside the loop so that a failure costs one line and not the thread; an
        // exception leaving the thread function would end the process.
        try {
            const std::optional<std::string> line = queue_.wait_and_pop();
            if (!line) {
                // The flag changes under the mutex, so the notification cannot fall between
                // onCrash's test of it and its sleep.
                std::lock_guard<std::mutex> lock(loopEndMutex_);
                loopEnd_ = true;
                loopEnded_.notify_all();
                return;
            }
            logMessage(*line);
        } catch (...) {
            printError("Error in logLoop(): " + diagnostic());
        }
    }
}

void LogFileManagerImpl::logMessage(const std::string& line)
{
    try {
        // Done before the file lock is taken, so a slow system log does not hold up rotation or
        // reads.
        Halvik::SystemLog::write(line);
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        if (stream_ && stream_->isOpen()) {
            stream_->writeLine(line);
        }
    } catch (...) {
        printError("Error in logMessage(): " + diagnostic());
    }
}

void LogFileManagerImpl::flushLogQueue()
{
    try {
        std::optional<std::string> line;
        while (queue_.try_and_pop(line)) {
            // End marks are dropped and the lines behind them still written. Without a join the
            // log thread may be taking lines at the same time, so order between the two is not
            // kept.
            if (line) {
                logMessage(*line);
            }
        }
    } catch (...) {
        printError("Error in flushLogQueue(): " + diagnostic());
    }
}

void LogFileManagerImpl::makeNewCurrentFile()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        if (root_.empty()) {
            return;
        }
        // Must come before currentFile_ changes, since it moves the file that currentFile_ names.
        flushCurrentFile();
        currentFile_ = currentFolder_ / newFilename();
        stream_.reset();
        stream_ = std::make_unique<FileStream>(currentFile_);
        // After a failed open, lines go to the system log only until the next rotation tries
        // again.
        if (!stream_->isOpen()) {
            printError("Could not open log file to " + currentFile_.string());
        }
    } catch (...) {
        printError("Error in makeNewCurrentFile(): " + diagnostic());
    }
}

void LogFileManagerImpl::flushCurrentFile()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        if (stream_ && stream_->isOpen()) {
            stream_->close();
            stream_.reset();
            // If this move fails, the closed file stays in "current", and the init of a later run
            // puts it into "uploaded".
            moveFileToDir(currentFile_, pendingFolder_);
        }
    } catch (...) {
        printError("Error in flushCurrentFile(): " + diagnostic());
    }
}

void LogFileManagerImpl::moveFileToDir(const fs::path& file, const fs::path& folder)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        Zyr::filesystem::rename(file, folder / file.filename());
        const auto files = oldestFirst(getFilesInDir(folder));
        if (files.size() <= maxFilesPerFolder) {
            return;
        }
        // With 8 files and a limit of 6, the first 2, the oldest, are removed; in "pending" these
        // are files not yet marked as uploaded. The early return above keeps the unsigned
        // subtraction from wrapping.
        for (std::size_t i = 0; i < files.size() - maxFilesPerFolder; ++i) {
            try {
                Zyr::filesystem::remove(files[i].path);
            } catch (...) {
                printError("Error removing file: " + diagnostic());
            }
        }
    } catch (...) {
        printError("Error in moveFileToDir(): " + diagnostic());
    }
}

std::vector<fs::path> LogFileManagerImpl::getFilesInDir(const fs::path& folder)
{
    std::vector<fs::path> files;
    try {
        // An error ends the scan, but the files found before it are still returned.
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            if (fs::is_regular_file(it->status())) {
                files.push_back(it->path());
            }
        }
    } catch (...) {
        printError("Error in getFilesInDir(): " + diagnostic());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> LogFileManagerImpl::getAllFiles()
{
    std::vector<fs::path> files;
    try {
        for (fs::recursive_directory_iterator it(root_), end; it != end; ++it) {
            if (fs::is_regular_file(it->status())) {
                files.push_back(it->path());
            }
        }
    } catch (...) {
        printError("Error in getAllFiles(): " + diagnostic());
    }
    return files;
}

std::string LogFileManagerImpl::newFilename()
{
    std::string name = Time::localNowAsISO8601();
    // A time part such as 10:20:30 becomes 10-20-30 in the file name.
    std::replace(name.begin(), name.end(), ':', '-');
    return name + ".log";
}

void LogFileManagerImpl::printError(const std::string& text) noexcept
{
    // Callers are often in a catch block, where a second exception would escape and, on the log
    // thread, end the process; so it is swallowed.
    try {
        Halvik::SystemLog::write(text);
        std::cerr << text << '\n' << std::flush;
    } catch (...) {
    }
}
