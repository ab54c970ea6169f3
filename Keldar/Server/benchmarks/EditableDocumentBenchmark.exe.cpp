// The modification check of a working copy against a bare read of the same
// file hashed with Crypto++ SHA-1 in 64 KiB blocks: what the check costs
// beyond reading and hashing. Prints MB/s of both and the ratio (target: at
// least 0.8).
//
//   keldar_editing_benchmark [--size-mib=256] [--dir=<scratch folder>] [benchmark flags]

#include "Keldar/Data/EditableDocumentImpl.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/BenchmarkWallTimes.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

// 256u << 20 is 268435456 bytes. main settles this value before it writes the file, because both
// benchmarks multiply it by their iterations to report bytes processed.
std::size_t copySize = 256u << 20;
fs::path scratch;
// Built in main once the file exists, and reset there before noNodes is unregistered and the
// folder is deleted.
boost::shared_ptr<EditableDocumentImpl> document;

// Answers any lookup with an empty pointer, so the document's node ID leads to no node and the
// check works on the file alone.
class NoNodes : public NodeSource {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
};
NoNodes noNodes;

fs::path copyPath()
{
    return scratch / "Unchanged.bin";
}

// Returns lower-case hex. main also stores this result as the document's ancestorHash, so the
// timed check and the bare read agree on the same digest. A file that does not open hashes like
// empty input.
std::string bareSha1(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    std::vector<char> block(64u << 10);
    CryptoPP::SHA1 hash;
    // The last short block sets the fail bit but still has a gcount. A 100 KiB file gives 64 KiB,
    // then 36 KiB, then 0, which ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        hash.Update(reinterpret_cast<const CryptoPP::byte*>(block.data()), static_cast<std::size_t>(in.gcount()));
    }
    std::string digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    hash.Final(reinterpret_cast<CryptoPP::byte*>(digest.data()));
    std::string hex;
    // The source pumps everything inside its constructor, so hex is complete before the return. It
    // also owns and deletes the attached encoder and sink.
    CryptoPP::StringSource source(digest, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false));
    return hex;
}

void BM_IsDocumentModified(benchmark::State& state)
{
    for (auto _ : state) {
        if (document->isDocumentModified()) {
            state.SkipWithError("the unchanged copy reads as modified");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copySize));
}
BENCHMARK(BM_IsDocumentModified)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSha1Read(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(bareSha1(copyPath()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copySize));
}
BENCHMARK(BM_BareSha1Read)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    fs::path given;
    std::vector<char*> rest;
    // Starting at 0 keeps the program name as rest[0], where benchmark::Initialize expects it. The
    // 11 and 6 below are the lengths of the two prefixes.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size-mib=", 11) == 0) {
            copySize = std::stoul(argv[i] + 11) << 20;
        } else if (std::strncmp(argv[i], "--dir=", 6) == 0) {
            given = argv[i] + 6;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    scratch = VelmorTest::makeBenchmarkScratch(given);
    if (scratch.empty()) {
        return 1;
    }
    {
        // The inner scope closes and flushes the stream before bareSha1 reads the file back for
        // the index entry.
        std::ofstream out(copyPath().string(), std::ios::binary);
        std::vector<char> chunk(1u << 20);
        for (std::size_t done = 0; done < copySize; done += chunk.size()) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                chunk[i] = static_cast<char>((done + i) * 131u >> 3);
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    const auto factory = boost::make_shared<NodeFactory>();
    NodeFactory::setSharedInstance(factory);
    factory->registerNodeSourceFor(&noNodes, NodeClasses::ChannelNode);
    const JsonValue entry = {{"nodeID", NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(1).archiveToString()},
                             {"filePath", copyPath().string()},
                             {"ancestorHash", bareSha1(copyPath())}};
    document = boost::make_shared<EditableDocumentImpl>(boost::shared_ptr<EditingManager>(), JsonWrapper::make(entry));

    benchmark::Initialize(&restCount, rest.data());
    VelmorTest::WallTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mib = static_cast<double>(copySize) / (1u << 20);
    const double check = reporter.medianSeconds("BM_IsDocumentModified");
    const double bare = reporter.medianSeconds("BM_BareSha1Read");
    if (check > 0 && bare > 0) {
        // The ratio divides times, not rates: a bare read of 0.8 s against a check of 1.0 s gives
        // 0.80.
        std::printf("\nCopy of %zu MiB: isDocumentModified %.1f MB/s, bare SHA-1 read %.1f MB/s, ratio %.2f "
                    "(target at least 0.80)\n",
                    copySize >> 20, mib / check, mib / bare, bare / check);
    }
    // The document goes first, while its node source is still registered. The folder is deleted
    // only when no --dir was given.
    document.reset();
    factory->unregister(static_cast<const NodeSource*>(&noNodes));
    if (given.empty()) {
        fs::remove_all(scratch);
    }
    return 0;
}
