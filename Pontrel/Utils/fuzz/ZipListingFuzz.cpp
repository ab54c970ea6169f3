// ZipUtil::getZipEntries over any bytes: each input is written to a file of
// the scratch folder and listed. Only ZipError may escape, and every archive
// libzip opened is discarded (LeakSanitizer watches the sanitizer builds).
#include "Pontrel/Utils/ZipUtil.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Fuzz/ZipSeed.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

std::vector<std::string> velmorFuzzSeeds()
{
    const std::vector<std::pair<std::string, std::string>> entries{
        {"img/", ""}, {"img/mark.png", std::string(1234, 'p')}, {"readme.txt", "read me"}, {"a/b/c/deep.txt", "x"}};
    return {VelmorFuzz::zipSeed(entries, false), VelmorFuzz::zipSeed(entries, true),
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
