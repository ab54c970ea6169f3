#pragma once
// InstanceLock: which start of the program runs over one configuration
// folder. An exclusive flock on a file in the program's private temporary
// folder, named after the configuration folder (so a run over other XDG
// folders is an instance of its own), decides: the start that takes it is
// the running instance for the rest of its process's life (the kernel lets
// the lock go when the process ends, however it ends). The windowed and the
// headless program take the same file, so neither runs beside the other.
// The lock is advisory: it keeps out only starts that ask for it.
//
// Threads: any; calls are serialised. Free of Qt: the headless program
// takes it without the desktop interface.

#include <string>

class InstanceLock {
public:
    enum class Outcome {
        // This process holds the lock (now or since an earlier call).
        Taken,
        // Another process holds it: that one is the running instance.
        HeldByAnother,
        // No lock could be had (logged); nothing is known of other starts.
        Unusable,
    };

    InstanceLock() = delete;

    // The running instance's local socket for the current configuration
    // folder: "instance-" and a digest of the folder's path, in the private
    // temporary folder. Throws as Halvik::UserFolders::temporaryDirectory
    // does when there is no private folder.
    static std::string socketPath();
    // socketPath() followed by ".lock".
    static std::string lockPath();

    // Takes the lock on the file, without waiting, for the rest of the
    // process. Once taken, later calls answer Taken whatever file they name:
    // a process is one instance. Not inherited by programs it starts.
    static Outcome take(const std::string& file);
    // The lock of the current configuration folder; Unusable (logged) when
    // there is no private folder for it.
    static Outcome take();
};
