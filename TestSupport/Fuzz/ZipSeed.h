#pragma once
// A zip archive as libzip writes it, for the seeds of the entry points that
// read archives: stored or deflated entries, and folders (names ending in
// "/"). Written through a file of the run's scratch folder, which is
// removed again. The caller links libzip.

#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <zip.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace VelmorFuzz {

inline std::string zipSeed(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate)
{
    const boost::filesystem::path file = scratchFolder() / "seed.zip";
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    zip_close(zip);
    boost::filesystem::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    boost::filesystem::remove(file);
    return bytes;
}

} // namespace VelmorFuzz
