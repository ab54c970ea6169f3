#pragma once
// OutputStream: a file opened for writing through LocalStorage. This is the
// plain-file form: the bytes written are the bytes on disk. A new file gets
// mode 0600. Dropping the last holder flushes and closes the file; a caller
// that must know the bytes reached the file flushes get() and checks it
// first. One thread at a time.

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <ostream>

class OutputStream {
public:
    // Opens with open(2) flags (O_CREAT and O_TRUNC or O_EXCL as wanted);
    // throws LocalStorage::FileOpenError when the file does not open.
    OutputStream(const boost::filesystem::path& path, int openFlags);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    virtual ~OutputStream();

    std::ostream& get();

private:
    struct File;
    std::unique_ptr<File> file_;
};

using OutputStreamPtr = boost::shared_ptr<OutputStream>;
