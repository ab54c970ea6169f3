// The import of an older release's client configuration archive
// (LegacyClientConfigSerialization::convert), read through the storage
// gateway as at start-up. Seeds are archives of every policy class version
// written by the archive writer of the reader's tests.
#include "Keldar/Data/Legacy/LegacyClientConfigSerialization.h"
#include "Keldar/Data/Legacy/tests/LegacyArchiveWriter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <iterator>

namespace {

boost::filesystem::path legacyFuzzArchive()
{
    return VelmorFuzz::scratchFolder() / "ClientConfig2.txt";
}

std::string legacyFuzzRead(const boost::filesystem::path& path)
{
    boost::filesystem::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    LegacyWriter::ServerValues values;
    values.policy.extendedConfiguration = R"({"maxUploadSize": 10, "name": "x"})";
    for (const LegacyWriter::Writer writer : LegacyWriter::POLICY_VERSION_WRITERS) {
        writer(legacyFuzzArchive(), Zyr::Crypto::KeyType::Unencrypted, values);
        seeds.push_back(legacyFuzzRead(legacyFuzzArchive()));
    }
    LegacyWriter::writeClientConfig<0, 0>(legacyFuzzArchive(), Zyr::Crypto::KeyType::Unencrypted, values);
    seeds.push_back(legacyFuzzRead(legacyFuzzArchive()));
    LegacyWriter::writeClientConfig<1, 5>(legacyFuzzArchive(), Zyr::Crypto::KeyType::Unencrypted, boost::none);
    seeds.push_back(legacyFuzzRead(legacyFuzzArchive()));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool legacyFuzzReady = boost::filesystem::create_directories(DataPaths::getConfigPath());
    (void)legacyFuzzReady;
    {
        boost::filesystem::ofstream out(legacyFuzzArchive(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    LegacyClientConfigSerialization::convert(legacyFuzzArchive().string(), Zyr::Crypto::KeyType::Unencrypted);
    // A converted login state saves itself into the configuration folder.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(DataPaths::getConfigPath(), ignored);
    boost::filesystem::create_directories(DataPaths::getConfigPath(), ignored);
    return 0;
}
