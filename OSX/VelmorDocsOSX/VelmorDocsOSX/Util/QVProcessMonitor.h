#pragma once
// QVProcessMonitor: the editors this program started for checked-out
// copies, by process id, and the close of a copy once its editor has quit.
//
// A close makes the document's uploader drop the copy, so it is sent only
// when nothing may still be editing it: no process of the user holds the
// copy, the editor ran at least the hand-off window (launchers and
// single-instance editors hand the file to another process and exit at
// once) and the copy has no change the uploader has not taken. Otherwise
// the close is left to the copy's watcher, logout or recovery.
//
// A child of this process is watched through a process descriptor on the
// event loop and reaped when it exits.
//
// Threads: the GUI thread only.

#include "Keldar/Data/Node.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/ProcessHolderScan.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

class QVProcessMonitor {
public:
    // How long an editor must have run for its exit to count as the end of
    // the edit.
    static constexpr std::chrono::milliseconds kHandOffWindow{5000};

    // The program's monitor, made on first use.
    static QVProcessMonitor& instance();
    // Replaces the program's monitor (null: a default one on next use);
    // tests shorten the hand-off window this way.
    static void setInstance(std::unique_ptr<QVProcessMonitor> monitor);

    explicit QVProcessMonitor(std::chrono::milliseconds handOffWindow = kHandOffWindow,
                              ProcessHolderScan holders = ProcessHolderScan());
    ~QVProcessMonitor();
    QVProcessMonitor(const QVProcessMonitor&) = delete;
    QVProcessMonitor& operator=(const QVProcessMonitor&) = delete;

    // The process edits the node's copy at the path, from now; replaces the
    // process's earlier node. With watch, a child of this process is
    // followed until it exits (false when it cannot be: then nothing is
    // registered).
    bool registerApplicationForNode(long pid, const NodePtr& node, const std::string& copyPath, bool watch);
    // The process has quit: forgets it and closes its node's copy when the
    // rules above allow.
    void notifyApplicationHasTerminated(long pid);

    bool isRegistered(long pid) const;

private:
    struct Editor {
        boost::weak_ptr<Node> node;
        std::string copyPath;
        std::chrono::steady_clock::time_point started;
        int pidfd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void watchExit(long pid, Editor& editor);
    static void stopWatching(Editor& editor);

    const std::chrono::milliseconds handOffWindow_;
    const ProcessHolderScan holders_;
    std::map<std::string, Editor> editors_;
};
