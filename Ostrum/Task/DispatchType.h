#pragma once
// Where a core task or event delivery runs. Crosses the C interface as a
// 32-bit integer; a value outside 0..5 means the worker pool.

#include <cstdint>

enum class DispatchType : std::int32_t {
    Now = 0,              // at once on the calling thread
    MainWorkerThread = 1, // the serial main worker queue
    NewThread = 2,        // a new thread of its own
    WorkerThread = 3,     // the worker pool
    Sequential = 4,       // the serial sequential queue
    UIThread = 5,         // always posted to the main thread
};
