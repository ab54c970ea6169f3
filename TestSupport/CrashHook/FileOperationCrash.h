#pragma once
// A fault-injecting file-system hook for crash tests: a helper program that
// links this library ends itself with _exit(77) at its Nth write to a
// regular file, rename or delete of a path below a chosen folder. The
// library defines write, writev, rename and unlink (a program's own
// definitions come before the C library's for every library it loads) and
// passes every call on to the C library. Link it only into the helper
// programs that a crash test starts. Any thread may call.

#include <string>

namespace VelmorTest {

// From now on, counts the operations below `folder` and ends the process at
// the `countdown`th one (0 or less: never).
void armFileOperationCrash(const std::string& folder, long countdown);
// Stops counting.
void disarmFileOperationCrash();

} // namespace VelmorTest
