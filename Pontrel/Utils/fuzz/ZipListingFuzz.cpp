// ZipUtil::getZipEntries over any bytes: each input is written to a file of
// the scratch folder and listed. Only ZipError may escape, and every archive
// libzip opened is discarded (LeakSanitizer watches the sanitizer builds).
#include "Pontrel/Utils/ZipUtil.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <zip.h>

#include <iterator>
#include <utility>

namespace {

// An archive as libzip writes it: stored or deflated entries, folders.
std::string zipListingSeed(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate)
{
    const boost::filesystem::path file = VelmorFuzz::scratchFolder() / "listing-seed.zip";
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
    boost::filesystem::remove(file);
    return bytes;
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    const std::vector<std::pair<std::string, std::string>> entries{
        {"img/", ""}, {"img/mark.png", std::string(1234, 'p')}, {"readme.txt", "read me"}, {"a/b/c/deep.txt", "x"}};
    return {zipListingSeed(entries, false), zipListingSeed(entries, true),
            std::string("PK\x05\x06", 4) + std::string(18, '\0')};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const boost::filesystem::path file = VelmorFuzz::scratchFolder() / "listing.zip";
    {
        boost::filesystem::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        Pontrel::ZipUtil::getZipEntries(Halvik::FilePath(file.string(), nullptr));
    } catch (const Pontrel::ZipError&) {
    }
    return 0;
}
