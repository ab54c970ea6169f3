#pragma once
// A fault-injecting file-system hook for crash tests: a helper program that
// links this library ends itself with exit status 77, all its threads at
// once (the exit_group system call), at its Nth write to a
// regular file, rename or delete of a path below one of the chosen folders. The
// library defines write, writev, rename and unlink (a program's own
// definitions come before the C library's for every library it loads) and
// passes every call on to the C library. Link it only into the helper
// programs that a crash test starts. Any thread may call.

#include <string>
#include <vector>

namespace VelmorTest {

// From now on, counts the operations below `folder` and ends the process at
// the `countdown`th one (0 or less: never).
void armFileOperationCrash(const std::string& folder, long countdown);
// The same over several folders (each given with its trailing "/" when
// only what lies inside it should count).
void armFileOperationCrash(const std::vector<std::string>& folders, long countdown);
// Stops counting.
void disarmFileOperationCrash();

} // namespace VelmorTest
