// The checks of a forms engine archive (entry names, count, sizes and
// compression ratio) over any bytes: each input is written to a file of the
// scratch folder and checked under two sets of limits, the shipped defaults
// and small ones that bytes of a fuzz input can reach. Only FormEngineError
// may escape. An archive the checks admit is listed again here, on its own,
// and the process stops when an entry breaks a limit the checks stand for:
// a name outside its folder or naming the engine folder's manifest, more
// entries or unpacked bytes than allowed, an entry compressed further than
// the ratio.
#include "Pontrel/ModelExtensions/Forms/FormEngineError.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginePackageChecks.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Fuzz/ZipSeed.h"

#include <boost/filesystem/fstream.hpp>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

Pontrel::FormEnginePackageLimits smallLimits()
{
    Pontrel::FormEnginePackageLimits limits;
    limits.maxEntries = 8;
    limits.maxUnpackedBytes = 4096;
    limits.maxCompressionRatio = 10;
    return limits;
}

[[noreturn]] void broken(const std::string& what, const std::string& name)
{
    std::fprintf(stderr, "The package checks admitted %s: \"%s\"\n", what.c_str(), name.c_str());
    std::abort();
}

// Whether the name is, or lies below, what the engine folder's top keeps
// for its manifest and the manifest's temporary copy.
bool namesTheManifest(const std::string& name)
{
    const std::string manifest = Pontrel::FormEnginePackage::manifestName;
    const std::string top = name.substr(0, name.find('/'));
    return top == manifest || top == manifest + ".new";
}

bool leavesItsFolder(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) {
        return true;
    }
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    std::stringstream segments(name);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        if (segment == ".." || segment == ".") {
            return true;
        }
    }
    return false;
}

// Lists the admitted archive again and stops on an entry beyond the limits.
void expectWithinLimits(const boost::filesystem::path& file, const Pontrel::FormEnginePackageLimits& limits)
{
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!zip) {
        broken("an archive libzip cannot open", file.string());
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || std::uint64_t(count) > limits.maxEntries) {
        broken("more entries than the limit", std::to_string(count));
    }
    unsigned __int128 total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0 || !stat.name) {
            broken("an entry that cannot be read", std::to_string(index));
        }
        const std::string name = stat.name;
        if (leavesItsFolder(name)) {
            broken("an entry outside its folder", name);
        }
        if (namesTheManifest(name)) {
            broken("an entry naming the manifest", name);
        }
        if (stat.size > 0 && (unsigned __int128)stat.size > (unsigned __int128)stat.comp_size * limits.maxCompressionRatio) {
            broken("an entry compressed beyond the ratio " + std::to_string(stat.size) + "/" + std::to_string(stat.comp_size),
                   name);
        }
        total += stat.size;
        if (total > limits.maxUnpackedBytes) {
            broken("more unpacked bytes than the limit", name);
        }
    }
    zip_discard(zip);
}

// A deflated entry whose ratio lies just above the small limits' one, where
// a check that divides first rounds it down to within.
std::string justOverTheRatio()
{
    const std::uint64_t ratio = smallLimits().maxCompressionRatio;
    for (std::size_t length = 40; length < 2000; ++length) {
        const std::string seed = VelmorFuzz::zipSeed({{"html/fill.txt", std::string(length, 'a')}}, true);
        const boost::filesystem::path file = VelmorFuzz::scratchFolder() / "ratio.zip";
        {
            boost::filesystem::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(seed.data(), std::streamsize(seed.size()));
        }
        int code = 0;
        zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &code);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool read = zip && zip_stat_index(zip, 0, 0, &stat) == 0;
        if (zip) {
            zip_discard(zip);
        }
        if (read && stat.size > stat.comp_size * ratio && stat.size / ratio == stat.comp_size) {
            return seed;
        }
    }
    return {};
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    // As an engine archive holds its files: at the top of the engine folder.
    const std::vector<std::pair<std::string, std::string>> engine{{"html/", ""},
                                                                  {"html/form.html", "<html><script src=e.js></script>"},
                                                                  {"html/js/e.js", std::string(300, 'x') + "()"},
                                                                  {"html/.engine-manifest", "[]"},
                                                                  {"versionMetadata.json", "{\"version\":\"1\"}"}};
    std::vector<std::string> seeds{VelmorFuzz::zipSeed(engine, false), VelmorFuzz::zipSeed(engine, true),
                                   VelmorFuzz::zipSeed({{"html/../../outside", "x"}, {"html/a", "b"}}, false),
                                   VelmorFuzz::zipSeed({{".engine-manifest", "[]"}}, false),
                                   VelmorFuzz::zipSeed({{".engine-manifest.new", "[]"}}, false),
                                   VelmorFuzz::zipSeed({{"html/big.txt", std::string(5000, 'b')}}, false)};
    if (std::string ratio = justOverTheRatio(); !ratio.empty()) {
        seeds.push_back(std::move(ratio));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const boost::filesystem::path file = VelmorFuzz::scratchFolder() / "engine.zip";
    {
        boost::filesystem::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const Pontrel::FormEnginePackageLimits& limits : {Pontrel::FormEnginePackageLimits(), smallLimits()}) {
        try {
            Pontrel::FormEnginePackageChecks::listWithinLimits(file.string(), limits);
        } catch (const Pontrel::FormEngineError&) {
            continue;
        }
        expectWithinLimits(file, limits);
    }
    return 0;
}
