/*
 * Keeps a table of running editors by process id and decides, when one exits, whether the copy it
 * edited may be closed. For a watched child, a socket notifier on a process descriptor fires at
 * exit, reaps the child and calls notifyApplicationHasTerminated. An unwatched entry stays until
 * that method is called for it or the pid is registered again. The table has no lock, so all calls
 * belong on one thread.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/QVProcessMonitor.h"

#include "Ostrum/Debug/Channel.h"

#include <QtCore/QSocketNotifier>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* const kProcessMonitorChannel = "QVProcessMonitor";

std::string pidKey(long pid)
{
    return std::to_string(pid);
}

// Never destroyed: its notifiers must not outlive the application at exit.
std::unique_ptr<QVProcessMonitor>& programMonitor()
{
    static auto* monitor = new std::unique_ptr<QVProcessMonitor>;
    return *monitor;
}

// Calls the kernel directly, so no C library wrapper is needed. Failure gives -1 with errno set,
// which the caller logs.
int openProcessDescriptor(long pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

} // namespace

constexpr std::chrono::milliseconds QVProcessMonitor::kHandOffWindow;

QVProcessMonitor& QVProcessMonitor::instance()
{
    std::unique_ptr<QVProcessMonitor>& monitor = programMonitor();
    if (!monitor) {
        monitor = std::make_unique<QVProcessMonitor>();
    }
    return *monitor;
}

void QVProcessMonitor::setInstance(std::unique_ptr<QVProcessMonitor> monitor)
{
    // The previous monitor is destroyed here with all its entries, so a reference obtained earlier
    // from instance() must not be used afterwards.
    programMonitor() = std::move(monitor);
}

QVProcessMonitor::QVProcessMonitor(std::chrono::milliseconds handOffWindow, ProcessHolderScan holders)
    : handOffWindow_(handOffWindow), holders_(std::move(holders))
{
}

QVProcessMonitor::~QVProcessMonitor()
{
    for (auto& entry : editors_) {
        stopWatching(entry.second);
    }
}

bool QVProcessMonitor::registerApplicationForNode(long pid, const NodePtr& node, const std::string& copyPath,
                                                  bool watch)
{
    // Zero and negative pids are refused because waitpid reads them as process groups or any
    // child, and would reap the wrong process.
    if (pid <= 0 || !node) {
        return false;
    }
    const std::string key = pidKey(pid);
    const auto earlier = editors_.find(key);
    if (earlier != editors_.end()) {
        // Editor has no destructor that closes pidfd, so erasing the entry without this call would
        // leak the descriptor.
        stopWatching(earlier->second);
        editors_.erase(earlier);
    }
    Editor& editor = editors_[key];
    editor.node = node;
    editor.copyPath = copyPath;
    editor.started = std::chrono::steady_clock::now();
    if (watch) {
        editor.pidfd = openProcessDescriptor(pid);
        if (editor.pidfd < 0) {
            ZYR_ERROR(kProcessMonitorChannel, "Cannot follow editor {0}: {1}", pid, std::strerror(errno));
            editors_.erase(key);
            return false;
        }
        watchExit(pid, editor);
    }
    return true;
}

void QVProcessMonitor::watchExit(long pid, Editor& editor)
{
    editor.notifier = std::make_unique<QSocketNotifier>(editor.pidfd, QSocketNotifier::Read);
    // The descriptor reads ready once the process has exited.
    QObject::connect(editor.notifier.get(), &QSocketNotifier::activated, [this, pid] {
        int status = 0;
        // Ours when it was started not reaped; for any other process this
        // is ECHILD and harmless.
        while (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) < 0 && errno == EINTR) {
        }
        notifyApplicationHasTerminated(pid);
    });
}

void QVProcessMonitor::stopWatching(Editor& editor)
{
    // The notifier goes before the descriptor is closed; otherwise Qt would still be watching a
    // number that the system may give to another file.
    editor.notifier.reset();
    if (editor.pidfd >= 0) {
        ::close(editor.pidfd);
        editor.pidfd = -1;
    }
}

void QVProcessMonitor::notifyApplicationHasTerminated(long pid)
{
    const auto found = editors_.find(pidKey(pid));
    if (found == editors_.end()) {
        return;
    }
    // Only a weak reference was kept, so the node may be gone by now; then there is nothing to
    // close. The path and running time are also taken out before the erase frees the entry.
    const NodePtr node = found->second.node.lock();
    const std::string copyPath = found->second.copyPath;
    const auto ran = std::chrono::steady_clock::now() - found->second.started;
    stopWatching(found->second);
    editors_.erase(found);
    if (!node) {
        return;
    }
    // With the default window of 5000 ms, an editor that quits after 800 ms counts as a hand-off,
    // while one that ran exactly 5000 ms goes on to the next checks.
    if (ran < handOffWindow_) {
        ZYR_DEBUG(kProcessMonitorChannel, "Editor {0} of {1} quit at once (a hand-off); the copy stays open", pid,
                  copyPath);
        return;
    }
    if (!copyPath.empty()) {
        // A scan without a result counts as held: the close goes on only when a set came back and
        // it is empty. With an empty path this check is skipped.
        const boost::optional<std::set<std::string>> holding = holders_.pidsAccessingPath(copyPath);
        if (!holding || !holding->empty()) {
            ZYR_DEBUG(kProcessMonitorChannel, "Editor {0} quit but {1} is still held; the copy stays open", pid,
                      copyPath);
            return;
        }
    }
    if (node->isFileModified()) {
        ZYR_DEBUG(kProcessMonitorChannel, "Editor {0} quit with changes in {1} not yet taken; the copy stays open",
                  pid, copyPath);
        return;
    }
    ZYR_DEBUG(kProcessMonitorChannel, "Editor {0} of {1} quit; the copy is closed", pid, copyPath);
    node->notifyDocumentClosed();
}

bool QVProcessMonitor::isRegistered(long pid) const
{
    return editors_.count(pidKey(pid)) != 0;
}
