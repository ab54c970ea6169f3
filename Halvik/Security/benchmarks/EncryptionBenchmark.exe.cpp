// Throughput of the encryption service's one-call forms against bare
// OpenSSL on the same buffer and key: aesEnc beside one EVP_EncryptUpdate
// and EVP_EncryptFinal_ex, sha256 beside EVP_Digest. Prints each rate and
// at the end the two ratios the service is held to.
//
//   halvik_security_benchmark [--size-mib=64] [benchmark flags]

#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "TestSupport/BenchmarkReporter.h"
#include "TestSupport/BenchmarkScratch.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace {

// In bytes: 64 << 20 is 67,108,864. Not const, because main replaces it when the size flag is
// given.
std::size_t bufferSize = 64u << 20;

const Halvik::BytesIOS& data()
{
    // Built on the first call and not at program start, so that it takes the size main has read
    // from the flags. Later changes of bufferSize would have no effect on it.
    static const Halvik::BytesIOS bytes(Halvik::ByteArray(bufferSize, 'v'));
    return bytes;
}

// 32 bytes select AES-256 without any key extension, which matches the EVP_aes_256_cbc of the bare
// OpenSSL run.
const Halvik::BytesIOS key(Halvik::ByteArray(32, 0x11));
const Halvik::BytesIOS iv(Halvik::ByteArray(16, 0x22));

void setBytes(benchmark::State& state)
{
    // Called after the timing loop, when the iteration count is final; 10 iterations over 64 MiB
    // count as 671,088,640 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void BM_AesEnc(benchmark::State& state)
{
    Halvik::EncryptionIOS encryption;
    for (auto _ : state) {
        auto encrypted = encryption.aesEnc(data(), key, iv);
        // Marks the result as used, so that the compiler cannot drop the work being timed.
        benchmark::DoNotOptimize(encrypted->byteArray().data());
    }
    setBytes(state);
}

void BM_EvpEncrypt(benchmark::State& state)
{
    const Halvik::ByteArray& input = data().byteArray();
    for (auto _ : state) {
        // CBC padding adds 1 to 16 bytes, so 16 extra are enough for any input. Allocating inside
        // the loop charges this side for its output buffer in every iteration.
        Halvik::ByteArray out(input.size() + 16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.byteArray().data(), iv.byteArray().data());
        int first = 0;
        int last = 0;
        EVP_EncryptUpdate(ctx, out.data(), &first, input.data(), static_cast<int>(input.size()));
        // The final block goes right behind the bytes already written. For 64 MiB, a multiple of
        // 16, first is 67,108,864 and last is 16, a whole block of padding.
        EVP_EncryptFinal_ex(ctx, out.data() + first, &last);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

void BM_Sha256(benchmark::State& state)
{
    Halvik::EncryptionIOS encryption;
    for (auto _ : state) {
        auto digest = encryption.sha256(data());
        benchmark::DoNotOptimize(digest->byteArray().data());
    }
    setBytes(state);
}

void BM_EvpDigest(benchmark::State& state)
{
    const Halvik::ByteArray& input = data().byteArray();
    for (auto _ : state) {
        // Sized for the largest digest OpenSSL offers; SHA-256 fills 32 bytes of it and sets size
        // to 32.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    setBytes(state);
}

// The function names registered here are the keys printSummary uses to look up the rates, so a
// renamed benchmark has to be renamed there too. UseRealTime bases the rates on wall-clock time.
BENCHMARK(BM_AesEnc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvpEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvpDigest)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary(const VelmorTest::ThroughputReporter& reporter)
{
    // ratio is a static member, so this is a plain function pointer that is called without a
    // reporter.
    const auto ratio = &VelmorTest::ThroughputReporter::ratio;
    std::printf("\nBuffer of %zu MiB, AES-256-CBC and SHA-256\n", bufferSize >> 20);
    // The targets are only printed next to the ratios; a missed one does not change the exit code.
    std::printf("  aesEnc %9.1f MB/s   EVP one-shot %9.1f MB/s   ratio %5.2f (target >= 0.80)\n",
                reporter.rate("BM_AesEnc"), reporter.rate("BM_EvpEncrypt"),
                ratio(reporter.rate("BM_AesEnc"), reporter.rate("BM_EvpEncrypt")));
    std::printf("  sha256 %9.1f MB/s   EVP_Digest   %9.1f MB/s   ratio %5.2f (target >= 0.90)\n",
                reporter.rate("BM_Sha256"), reporter.rate("BM_EvpDigest"),
                ratio(reporter.rate("BM_Sha256"), reporter.rate("BM_EvpDigest")));
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first so that the size is set before a benchmark calls data() and fixes the buffer. A
    // value of 16 becomes 16,777,216 bytes.
    VelmorTest::takeOwnFlags(argc, argv, {{"--size-mib=", [](const std::string& v) { bufferSize = std::stoul(v) << 20; }}});
    benchmark::Initialize(&argc, argv);
    VelmorTest::ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The reporter collects the rates during the run, so the summary can only follow it.
    printSummary(reporter);
    return 0;
}
