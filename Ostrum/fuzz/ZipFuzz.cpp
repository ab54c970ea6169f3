// Zip::extract_zip of a downloaded package into a scratch folder. Each
// input is written as "package.zip" and extracted into a fresh folder that
// is removed afterwards.
#include "Ostrum/Zip.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Fuzz/ZipSeed.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

std::vector<std::string> velmorFuzzSeeds()
{
    const std::vector<std::pair<std::string, std::string>> entries{
        {"index.html", "<html><body>hello</body></html>"},
        {"css/", ""},
        {"css/site.css", "body { color: red; }"},
        {"data/deep/file.txt", std::string(300, 'x')}};
    return {VelmorFuzz::zipSeed(entries, false), VelmorFuzz::zipSeed(entries, true), VelmorFuzz::zipSeed({}, false)};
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
