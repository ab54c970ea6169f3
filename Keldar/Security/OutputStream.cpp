#include "Keldar/Security/OutputStream.h"

#include "Keldar/Data/LocalStorage.h"

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>

#include <fcntl.h>

struct OutputStream::File {
    boost::iostreams::stream<boost::iostreams::file_descriptor_sink> stream;
};

OutputStream::OutputStream(const boost::filesystem::path& path, int openFlags) : file_(std::make_unique<File>())
{
    const int fd = ::open(path.c_str(), openFlags | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw LocalStorage::FileOpenError() << LocalStorage::errinfo_path(path)
                                            << boost::errinfo_errno(errno);
    file_->stream.open(boost::iostreams::file_descriptor_sink(fd, boost::iostreams::close_handle));
}

OutputStream::~OutputStream() = default;

std::ostream& OutputStream::get() { return file_->stream; }
