// The Outlook reader beside plain copies: getAttachmentData of a large
// attachment on a fragmented chain of 512-byte sectors against memcpy of as
// many bytes; reading every stream of a message whose mini stream lies on a
// fragmented chain against one copy of the same bytes (a mini sector lookup
// that walked the chain from its start would make this quadratic); and
// decompressRtf of an LZFu body against zlib's uncompress of the same text.
// Prints MB/s and the three ratios.
//
//   halvik_outlook_benchmark [--attachment-mib=32] [--mini-mib=12] [--rtf-mib=4] [benchmark flags]

#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/FileFormats/Outlook/RtfDecompressor.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/BenchmarkReporter.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/RtfCompressor.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

using Halvik::ByteArray;

// Sizes in bytes, which the command line may replace. The messages and texts below are built from
// them once, on first use, so a later change would leave the data and the expected sizes apart.
std::size_t attachmentSize = 32u << 20;
std::size_t miniSize = 12u << 20;
std::size_t rtfSize = 4u << 20;
// Below the compound file format's usual 4096-byte cutoff, so the streams go to the mini stream.
// 4000 is no multiple of the 64-byte mini sector: each stream takes 63 of them, the last one half
// full.
constexpr std::size_t miniStreamSize = 4000;

ByteArray benchPattern(std::size_t n)
{
    ByteArray out(n);
    // A fixed seed gives the same bytes on every run, so results can be compared between runs.
    std::mt19937 random(11);
    for (auto& b : out)
        b = std::uint8_t(random());
    return out;
}

// RTF-like text: markup and words from a small vocabulary, as bodies are.
ByteArray benchRtfText(std::size_t n)
{
    static const char* const words[] = {"the", "quarterly", "figures", "report", "\\b", "\\b0", "\\par", "of",
                                        "revenue", "and", "{\\i", "}", "customer", "meeting", "\\tab", "next"};
    std::mt19937 random(5);
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
    while (text.size() < n) {
        // The modulus must equal the number of words; a larger one would index past the array.
        text += words[random() % 16];
        // A line break follows about one word in nine, a space the others.
        text += random() % 9 ? " " : "\r\n";
    }
    // The loop stops at or past n, so the last word may be cut to make the size exact.
    text.resize(n);
    return ByteArray(text.begin(), text.end());
}

struct BenchAttachment {
    std::unique_ptr<Halvik::OutlookMsgParser> parser;
    std::shared_ptr<Halvik::OutlookAttachment> attachment;
};

BenchAttachment& benchAttachment()
{
    // Built once, on the first call, which the benchmark makes before its timed loop. Building and
    // parsing therefore stay out of the measured time.
    static BenchAttachment made = [] {
        VelmorTest::MsgBuilder builder(512);
        builder.writer().regularOrder = VelmorTest::ChainOrder::Shuffled;
        builder.message().unicode(0x0037, "Large attachment");
        builder.message().attachment().binary(0x3701, benchPattern(attachmentSize)).unicode(0x3707, "large.bin");
        BenchAttachment result;
        result.parser = std::make_unique<Halvik::OutlookMsgParser>(std::make_shared<Halvik::BytesIOS>(builder.build()));
        // at(0) throws if the parse found no attachment, so a broken fixture stops the run here
        // instead of timing nothing.
        result.attachment = result.parser->parseData()->fields->attachments.at(0);
        return result;
    }();
    return made;
}

Halvik::OutlookMsgParser& benchMiniMessage()
{
    static std::unique_ptr<Halvik::OutlookMsgParser> parser = [] {
        VelmorTest::CompoundFileWriter writer(512);
        writer.rootOrder = VelmorTest::ChainOrder::Shuffled;
        const ByteArray data = benchPattern(miniStreamSize);
        // The count is rounded up: 12 MiB is 12,582,912 bytes, which takes 3146 streams of 4000
        // bytes, 12,584,000 in all. BM_MiniCopy rounds the same way.
        for (std::size_t done = 0, i = 0; done < miniSize; done += miniStreamSize, ++i)
            writer.addStream(VelmorTest::CompoundFileWriter::rootEntry, "stream " + std::to_string(i), data);
        auto made = std::make_unique<Halvik::OutlookMsgParser>(std::make_shared<Halvik::BytesIOS>(writer.build()));
        // Parsed here so that the later parseData call only fetches the finished object and the
        // loop times stream reads alone.
        made->parseData();
        return made;
    }();
    return *parser;
}

void BM_AttachmentData(benchmark::State& state)
{
    BenchAttachment& made = benchAttachment();
    for (auto _ : state) {
        const Halvik::BytesPtr data = made.parser->getAttachmentData(*made.attachment);
        // A short or empty result would look like a very fast read, so it is reported as an error.
        if (std::size_t(data->count()) != attachmentSize)
            state.SkipWithError("the attachment did not read");
        benchmark::DoNotOptimize(data->byteArray().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * attachmentSize));
}

// One copy of n bytes into a new buffer, as a reader's result is.
void benchCopy(benchmark::State& state, std::size_t n)
{
    const ByteArray source = benchPattern(n);
    for (auto _ : state) {
        // The allocation is inside the loop on purpose of comparison: the readers also return a
        // new buffer each time.
        ByteArray copy(source.size());
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * n));
}

void BM_AttachmentMemcpy(benchmark::State& state)
{
    benchCopy(state, attachmentSize);
}

void BM_MiniStreams(benchmark::State& state)
{
    Halvik::OutlookMsgParser& parser = benchMiniMessage();
    const auto header = parser.parseData();
    std::size_t total = 0;
    for (auto _ : state) {
        // Reset on each pass, so after the loop total holds the bytes of one pass, as the rate
        // below expects.
        total = 0;
        for (const auto& entry : header->propertyData) {
            // Type 2 marks a stream in a compound file directory; the root and the unused entries
            // are skipped.
            if (!entry || entry->type != 2)
                continue;
            const Halvik::OutlookValue value = parser.getFieldValue(*entry, "0102");
            // std::get throws if the value holds no bytes, so a stream that cannot be read ends
            // the benchmark rather than passing unnoticed.
            total += std::get<ByteArray>(value).size();
        }
        // One lost stream is enough to trip this: with the default size, 3145 streams give
        // 12,580,000 bytes, below 12,582,912.
        if (total < miniSize)
            state.SkipWithError("a mini stream did not read");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * total));
}

void BM_MiniCopy(benchmark::State& state)
{
    // Rounds miniSize up to whole streams, so both sides of the ratio move the same number of
    // bytes.
    benchCopy(state, (miniSize + miniStreamSize - 1) / miniStreamSize * miniStreamSize);
}

const ByteArray& benchRtfRaw()
{
    // Shared by the LZFu and the zlib benchmark, so both restore the same text.
    static const ByteArray raw = benchRtfText(rtfSize);
    return raw;
}

void BM_DecompressRtf(benchmark::State& state)
{
    // Compressed ahead of the loop; only decompression is timed.
    const ByteArray compressed = VelmorTest::RtfCompressor::compress(benchRtfRaw());
    for (auto _ : state) {
        const ByteArray out = Halvik::RtfDecompressor::decompressRtf(compressed);
        if (out.size() != rtfSize)
            state.SkipWithError("the body did not decompress");
        benchmark::DoNotOptimize(out.data());
    }
    // Compressed size over raw size, so smaller means tighter. The rates count output bytes, which
    // keeps the two formats comparable although their inputs differ in length.
    state.counters["input_ratio"] = double(compressed.size()) / double(rtfSize);
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtfSize));
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const ByteArray& raw = benchRtfRaw();
    // compressBound is zlib's worst-case size, so compress2 has room even for text that does not
    // shrink. deflatedSize goes in as the capacity and comes out as the length used.
    ByteArray deflated(compressBound(uLong(raw.size())));
    uLongf deflatedSize = uLongf(deflated.size());
    compress2(deflated.data(), &deflatedSize, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
    for (auto _ : state) {
        ByteArray out(raw.size());
        // uncompress overwrites outSize with the length it produced, so the capacity is set again
        // on each pass.
        uLongf outSize = uLongf(out.size());
        if (uncompress(out.data(), &outSize, deflated.data(), deflatedSize) != Z_OK || outSize != raw.size())
            state.SkipWithError("zlib did not uncompress");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["input_ratio"] = double(deflatedSize) / double(raw.size());
    state.SetBytesProcessed(std::int64_t(state.iterations() * raw.size()));
}

// Wall-clock time is the basis of the rates. printSummary looks the results up by these function
// names, so a rename has to be made in both places.
BENCHMARK(BM_AttachmentData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttachmentMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MiniStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MiniCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressRtf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary(const VelmorTest::ThroughputReporter& reporter)
{
    const auto ratio = &VelmorTest::ThroughputReporter::ratio;
    // Prints one comparison, the reader as a and its yardstick as b. The target is only shown
    // beside the ratio; missing it changes neither the flow nor the exit status.
    const auto line = [&](const char* what, const char* a, const char* b, const char* aName, const char* bName, double target) {
        std::printf("%s\n  %s %9.1f MB/s   %s %9.1f MB/s   ratio %5.2f (target >= %.2f)\n", what, aName,
                    reporter.rate(a), bName, reporter.rate(b), ratio(reporter.rate(a), reporter.rate(b)), target);
    };
    std::printf("\n");
    // The shift by 20 turns bytes back into MiB, undoing the one in parseOwnFlags.
    const std::string attachment = "Attachment of " + std::to_string(attachmentSize >> 20) +
                                   " MiB on a shuffled chain of 512-byte sectors";
    line(attachment.c_str(), "BM_AttachmentData", "BM_AttachmentMemcpy", "getAttachmentData", "memcpy", 0.3);
    const std::string mini = "Every stream of a " + std::to_string(miniSize >> 20) +
                             " MiB mini stream on a shuffled root chain (" + std::to_string(miniStreamSize) + "-byte streams)";
    line(mini.c_str(), "BM_MiniStreams", "BM_MiniCopy", "getFieldValue", "one copy", 0.2);
    const std::string rtf = "LZFu body of " + std::to_string(rtfSize >> 20) + " MiB";
    line(rtf.c_str(), "BM_DecompressRtf", "BM_ZlibUncompress", "decompressRtf", "zlib uncompress", 0.5);
}

void parseOwnFlags(int& argc, char** argv)
{
    // Values are whole MiB: --rtf-mib=4 stores 4 << 20 = 4,194,304 bytes.
    VelmorTest::takeOwnFlags(argc, argv,
        {{"--attachment-mib=", [](const std::string& v) { attachmentSize = std::stoul(v) << 20; }},
         {"--mini-mib=", [](const std::string& v) { miniSize = std::stoul(v) << 20; }},
         {"--rtf-mib=", [](const std::string& v) { rtfSize = std::stoul(v) << 20; }}});
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before any benchmark, because the first use of a fixture fixes its size.
    parseOwnFlags(argc, argv);
    benchmark::Initialize(&argc, argv);
    VelmorTest::ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The reporter has its rates only after the run, so the summary comes last.
    printSummary(reporter);
    return 0;
}
