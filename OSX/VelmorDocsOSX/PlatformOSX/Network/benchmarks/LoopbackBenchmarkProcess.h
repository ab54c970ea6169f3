#pragma once
// The process around a benchmark that logs in to the loopback server: a
// scratch folder with the test key settings, the process-wide queues and bus
// made on the main thread first, and libcurl set up. `run` gets the folder
// and answers the exit status; the queues are drained and the folder is
// removed after it.

#include "Keldar/tests/TestKeySettings.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <string>

namespace VelmorTest {

inline int runLoopbackBenchmarkProcess(const std::function<int(const boost::filesystem::path&)>& run)
{
    const boost::filesystem::path scratch = makeBenchmarkScratch();
    if (scratch.empty()) {
        return 1;
    }
    useTestKeySettings(scratch);
    WorkQueue::sharedInstance();
    EventBus::sharedInstance();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = run(scratch);
    // As in the test main: queued work must not run into the static
    // destructors, nor into the removed folder.
    drainNamedQueues();
    boost::system::error_code ignored;
    boost::filesystem::remove_all(scratch, ignored);
    return status;
}

// Runs this program again with the arguments (already quoted for the
// shell), after the environment assignments, if any. Each line it prints is
// offered to `take`; a line not taken is passed on to this one's output.
// Whether it ended with status 0.
inline bool runThisProgramAgain(const std::string& environment, const std::string& arguments,
                                const std::function<bool(const char*)>& take)
{
    // The shell that popen starts has a /proc/self of its own.
    const std::string self = boost::filesystem::read_symlink("/proc/self/exe").string();
    FILE* pipe = ::popen((environment + " '" + self + "' " + arguments).c_str(), "r");
    if (!pipe) {
        return false;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        if (!take(line)) {
            std::fputs(line, stdout);
            std::fflush(stdout);
        }
    }
    return ::pclose(pipe) == 0;
}

} // namespace VelmorTest
