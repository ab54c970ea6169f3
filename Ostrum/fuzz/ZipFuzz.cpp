// Zip::extract_zip of a downloaded package into a scratch folder. Each
// input is written as "package.zip" and extracted into a fresh folder that
// is removed afterwards.
#include "Ostrum/Zip.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <zip.h>

#include <iterator>
#include <utility>

namespace {

// A package as libzip writes it; stored or deflated entries, folders.
std::string zipFuzzPackage(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate)
{
    const boost::filesystem::path file = VelmorFuzz::scratchFolder() / "seed.zip";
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
        {"index.html", "<html><body>hello</body></html>"},
        {"css/", ""},
        {"css/site.css", "body { color: red; }"},
        {"data/deep/file.txt", std::string(300, 'x')}};
    return {zipFuzzPackage(entries, false), zipFuzzPackage(entries, true), zipFuzzPackage({}, false)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const boost::filesystem::path in = VelmorFuzz::scratchFolder() / "zip-in";
    const boost::filesystem::path out = VelmorFuzz::scratchFolder() / "zip-out";
    boost::filesystem::create_directories(in);
    boost::filesystem::remove_all(out);
    boost::filesystem::create_directories(out);
    {
        boost::filesystem::ofstream file(in / "package.zip", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        Zip::extract_zip(in / "package.zip", out);
    } catch (const Zip::ZipException&) {
    }
    boost::filesystem::remove_all(out);
    return 0;
}
