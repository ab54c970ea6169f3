#pragma once
// A text as one gzip stream, as the server sends a node's parsed text; for
// tests and fuzz seeds. Header-only, so the fuzz programs need no test
// library for it.

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <sstream>
#include <string>

namespace VelmorTest {

inline std::string gzipText(const std::string& text)
{
    std::ostringstream out;
    {
        boost::iostreams::filtering_ostream zip;
        zip.push(boost::iostreams::gzip_compressor());
        zip.push(out);
        zip << text;
    }
    return out.str();
}

} // namespace VelmorTest
