#pragma once
// An open file descriptor, closed unless it is handed on: the encrypted file
// streams open their file first and give it to their buffer only once all
// else has succeeded.

#include <unistd.h>

#include <utility>

namespace Zyr::Crypto::detail {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace Zyr::Crypto::detail
