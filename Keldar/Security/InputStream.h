#pragma once
// InputStream: a file opened for reading through LocalStorage. This is the
// plain-file form: the bytes on disk are the bytes read. The file closes
// when the last holder releases the stream. One thread at a time.

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <fstream>
#include <istream>

class InputStream {
public:
    explicit InputStream(const boost::filesystem::path& path);
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    virtual ~InputStream();

    std::istream& get();
    bool eof() const;

private:
    std::ifstream file_;
};

using InputStreamPtr = boost::shared_ptr<InputStream>;
