// Throughput of the storage gateway with encryption on, against plain file
// streams and against the raw counter-mode cipher on one buffer (the
// ceiling). Prints MB/s for each and their ratios at the end.
//
//   keldar_benchmark [--size-mib=256] [--dir=<scratch folder>] [benchmark flags]

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "TestSupport/BenchmarkReporter.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

std::size_t fileSize = 256u << 20;
fs::path scratch;
constexpr std::size_t CHUNK = 1u << 20;
const std::vector<char> chunk(CHUNK, 'v');

fs::path pathOf(const char* name)
{
    return scratch / name;
}

void writeThroughGateway(const fs::path& path)
{
    LocalStorage().openWrite(Zyr::Crypto::BinaryData, path, [](OutputStreamPtr stream) {
        for (std::size_t done = 0; done < fileSize; done += CHUNK) {
            stream->get().write(chunk.data(), static_cast<std::streamsize>(CHUNK));
        }
    });
}

std::size_t readToEnd(std::istream& in)
{
    static std::vector<char> buffer(CHUNK);
    std::size_t total = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        total += static_cast<std::size_t>(in.gcount());
    }
    return total;
}

void BM_RawCipher(benchmark::State& state)
{
    const std::uint8_t key[32] = {1, 2, 3};
    const std::uint8_t iv[16] = {4, 5, 6};
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption cipher(key, sizeof key, iv);
    std::vector<std::uint8_t> buffer(64u << 20, 'v');
    for (auto _ : state) {
        cipher.ProcessData(buffer.data(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_GatewayWrite(benchmark::State& state)
{
    for (auto _ : state) {
        writeThroughGateway(pathOf("gateway"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void BM_PlainWrite(benchmark::State& state)
{
    for (auto _ : state) {
        std::ofstream out(pathOf("plain").string(), std::ios_base::binary | std::ios_base::trunc);
        for (std::size_t done = 0; done < fileSize; done += CHUNK) {
            out.write(chunk.data(), static_cast<std::streamsize>(CHUNK));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void BM_GatewayRead(benchmark::State& state)
{
    writeThroughGateway(pathOf("gateway"));
    for (auto _ : state) {
        const InputStreamPtr in = LocalStorage().openRead(pathOf("gateway"), Zyr::Crypto::BinaryData);
        benchmark::DoNotOptimize(readToEnd(in->get()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void BM_PlainRead(benchmark::State& state)
{
    {
        std::ofstream out(pathOf("plain").string(), std::ios_base::binary | std::ios_base::trunc);
        for (std::size_t done = 0; done < fileSize; done += CHUNK) {
            out.write(chunk.data(), static_cast<std::streamsize>(CHUNK));
        }
    }
    for (auto _ : state) {
        std::ifstream in(pathOf("plain").string(), std::ios_base::binary);
        benchmark::DoNotOptimize(readToEnd(in));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

// The first half of the file, read from the start.
void BM_GatewayReadFromStart(benchmark::State& state)
{
    writeThroughGateway(pathOf("gateway"));
    std::vector<char> buffer(fileSize / 2);
    for (auto _ : state) {
        const InputStreamPtr in = LocalStorage().openRead(pathOf("gateway"), Zyr::Crypto::BinaryData);
        in->get().read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

// As many bytes after a seek into the middle, off a block border.
void BM_GatewayReadAfterSeek(benchmark::State& state)
{
    writeThroughGateway(pathOf("gateway"));
    std::vector<char> buffer(fileSize / 2 - 17);
    for (auto _ : state) {
        const InputStreamPtr in = LocalStorage().openRead(pathOf("gateway"), Zyr::Crypto::BinaryData);
        in->get().seekg(static_cast<std::streamoff>(fileSize / 2 + 17));
        in->get().read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

BENCHMARK(BM_RawCipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatewayWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatewayRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatewayReadFromStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatewayReadAfterSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary(const std::map<std::string, double>& mbps)
{
    const auto at = [&](const char* name) {
        const auto it = mbps.find(name);
        return it == mbps.end() ? 0.0 : it->second;
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double raw = at("BM_RawCipher");
    std::printf("\nFile of %zu MiB, encrypted through the gateway (key type 1, policy encrypting)\n", fileSize >> 20);
    std::printf("  raw AES-256-CTR on one buffer   %9.1f MB/s\n", raw);
    std::printf("  write: gateway %9.1f MB/s   plain %9.1f MB/s   gateway/plain %5.2f   gateway/raw %5.2f\n",
                at("BM_GatewayWrite"), at("BM_PlainWrite"), ratio(at("BM_GatewayWrite"), at("BM_PlainWrite")),
                ratio(at("BM_GatewayWrite"), raw));
    std::printf("  read:  gateway %9.1f MB/s   plain %9.1f MB/s   gateway/plain %5.2f   gateway/raw %5.2f\n",
                at("BM_GatewayRead"), at("BM_PlainRead"), ratio(at("BM_GatewayRead"), at("BM_PlainRead")),
                ratio(at("BM_GatewayRead"), raw));
    std::printf("  read after a seek %9.1f MB/s   from the start %9.1f MB/s   ratio %5.2f\n",
                at("BM_GatewayReadAfterSeek"), at("BM_GatewayReadFromStart"),
                ratio(at("BM_GatewayReadAfterSeek"), at("BM_GatewayReadFromStart")));
}

// Takes this program's own flags out of the argument list.
void parseOwnFlags(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--size-mib=", 0) == 0) {
            fileSize = std::stoul(arg.substr(11)) << 20;
        } else if (arg.rfind("--dir=", 0) == 0) {
            scratch = arg.substr(6);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv)
{
    parseOwnFlags(argc, argv);
    const bool ownScratch = scratch.empty();
    if (ownScratch) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmorbench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        scratch = pattern;
    }
    ::setenv("XDG_DATA_HOME", (scratch / "config").c_str(), 1);
    // The install identity's file is encrypted with the device key.
    VelmorTest::useTestKeySettings(scratch);
    VelmorTest::TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>(true));
    VelmorTest::TestApplication::instance().setServer(VelmorTest::FakeServer::withDeviceEncryption(true));

    benchmark::Initialize(&argc, argv);
    VelmorTest::ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter.megabytesPerSecond);

    boost::system::error_code ec;
    if (ownScratch) {
        fs::remove_all(scratch, ec);
    } else {
        fs::remove(pathOf("gateway"), ec);
        fs::remove(pathOf("plain"), ec);
    }
    return 0;
}
