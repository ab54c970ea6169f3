#pragma once
// Whether a debugger traces the process, and a breakpoint that only stops
// when one does.

namespace Zyr {

// Computed once per process (thread-safe) and cached.
bool IsDebugging();

// A breakpoint trap when a debugger is attached; nothing otherwise.
void _DebugBreak();

namespace detail {
// Asks the kernel now: the process's tracer (TracerPid in /proc/self/status).
bool IsDebugging();
} // namespace detail

} // namespace Zyr
