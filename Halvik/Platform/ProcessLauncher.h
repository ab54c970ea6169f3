#pragma once
// ProcessLauncher: the one way the program starts another program. The
// program is looked up on PATH and started with posix_spawnp from an
// argument vector, never through a shell, so every argument reaches it as
// one argument whatever it holds. The child is reaped on the Background
// queue, so it never stays a zombie; the promise is fulfilled with its exit
// status (the exit code, or 128 plus the signal that ended it), and rejected
// with a BaseError naming the program when it could not be started (then
// already on return, so a caller can tell at once). Nothing waits for the
// child unless the caller waits on the promise.
//
// Any thread may call; shared() is made on first use and lives for the
// process. A test may put its own launcher in place with setShared().

#include "Halvik/Async/Promise.h"

#include <memory>
#include <string>
#include <vector>

namespace Halvik {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // arguments[0] is the program; an empty vector is rejected.
    virtual PromisePtr<int> launch(const std::vector<std::string>& arguments) = 0;

    static std::shared_ptr<ProcessLauncher> shared();
    // nullptr restores the spawning launcher.
    static void setShared(std::shared_ptr<ProcessLauncher> launcher);
};

// The spawning launcher that shared() gives by default.
class SpawnProcessLauncher : public ProcessLauncher {
public:
    PromisePtr<int> launch(const std::vector<std::string>& arguments) override;
};

} // namespace Halvik
