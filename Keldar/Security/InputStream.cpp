#include "Keldar/Security/InputStream.h"

InputStream::InputStream(const boost::filesystem::path& path)
    : file_(path.string(), std::ios::in | std::ios::binary)
{
}

InputStream::~InputStream() = default;

std::istream& InputStream::get() { return file_; }

bool InputStream::eof() const { return file_.eof(); }
