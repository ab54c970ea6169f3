#pragma once
// ZipStatics: the zip extraction the bridge library reaches through the C
// interface; it throws what Zip::extract_zip throws.

#include <boost/filesystem/path.hpp>

class ZipStatics {
public:
    ZipStatics() = delete;

    static void extract_zip(const boost::filesystem::path& archive, const boost::filesystem::path& destination);
};
