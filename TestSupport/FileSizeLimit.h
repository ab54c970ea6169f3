#pragma once
// Files may grow to the given size only, for the object's lifetime, as on a
// full disk: a write past it fails with EFBIG (SIGXFSZ is ignored from then
// on, so the process is not killed). The limit is process-wide.

#include <csignal>
#include <sys/resource.h>

namespace VelmorTest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    // Whether the limit is in force.
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

} // namespace VelmorTest
