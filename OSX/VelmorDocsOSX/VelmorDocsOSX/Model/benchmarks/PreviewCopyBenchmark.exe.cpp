// A node item's plain copy (temporaryFileForPreview: decrypt the stored
// document and write it into a new folder of the non-secure folder) against
// reading the same encrypted file through LocalStorage into memory, in one
// run. Prints MB/s of both and the ratio (target: at least 0.7). The copy's
// release is left out of its time. With repetitions (--benchmark_repetitions=N,
// best with --benchmark_enable_random_interleaving=true) the medians are
// compared.
//
//   velmorui_preview_benchmark [--size-mib=64] [--dir=<scratch folder>] [benchmark flags]

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/BenchmarkWallTimes.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

// Size in bytes, a whole number of MiB: --size-mib shifts its value left by 20, so 64 becomes
// 67108864. Both the writer of the stored file and the two length checks rely on it, so it must
// not change once the file is written.
std::size_t documentSize = 64u << 20;
fs::path scratch;
// Made in main once the node source is registered, and released there before that source goes
// away; the copy benchmark only borrows it.
std::shared_ptr<Pontrel::NodeItem> item;

fs::path storedPath()
{
    return scratch / "stored.bin";
}

// The one document, as the store's index would give it.
class OneDocument : public NodeSource {
public:
    explicit OneDocument(NodePtr node) : node_(std::move(node)) {}
    // Another id gets a null pointer, as from a store that does not know the node.
    NodePtr getNode(const NodeID& id) override { return id == node_->getID() ? node_ : NodePtr(); }

private:
    const NodePtr node_;
};

void BM_TemporaryFileForPreview(benchmark::State& state)
{
    for (auto _ : state) {
        // A new copy is made in each iteration, so the new folder, the decryption and the write
        // all count.
        TemporaryNonsecureFilePtr copy = NodeItemCore2::temporaryFileForPreview(*item);
        // The size is compared because a truncated copy would otherwise look like a fast one.
        if (!copy || fs::file_size(copy->getNonsecureFilePath()) != documentSize) {
            state.SkipWithError("no plain copy of the whole document");
            return;
        }
        // Without this reset the copy would be released at the end of the loop body, inside the
        // measured time.
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentSize));
}
BENCHMARK(BM_TemporaryFileForPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalStorageReadIntoMemory(benchmark::State& state)
{
    // Allocated once before the loop, so the read is measured without the cost of the buffer.
    std::vector<char> memory(documentSize);
    for (auto _ : state) {
        // Opened anew in each iteration, since a stream read to its end gives nothing more; the
        // open is therefore timed, as it is on the copy's side.
        const InputStreamPtr in = LocalStorage().openRead(storedPath(), Zyr::Crypto::BinaryData);
        in->get().read(memory.data(), static_cast<std::streamsize>(memory.size()));
        // gcount is the number of bytes the last read delivered; fewer than the document's size
        // ends the run with an error instead of a flattering rate.
        if (static_cast<std::size_t>(in->get().gcount()) != documentSize) {
            state.SkipWithError("short read");
            return;
        }
        // The bytes are not used afterwards; this keeps the compiler from treating the filled
        // buffer as unneeded.
        benchmark::DoNotOptimize(memory.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentSize));
}
BENCHMARK(BM_LocalStorageReadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeStoredDocument()
{
    LocalStorage().openWrite(Zyr::Crypto::BinaryData, storedPath(), [](OutputStreamPtr stream) {
        std::vector<char> chunk(1u << 20);
        // Whole chunks of 1 MiB are written, which fits the size exactly because it is a multiple
        // of 1 MiB: 64 MiB takes 64 writes.
        for (std::size_t done = 0; done < documentSize; done += chunk.size()) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                // The multiplication comes before the shift: offsets 0, 1, 2 and 3 give 0, 16, 32
                // and 49. The offset counts from the start of the document, and only the low byte
                // is kept.
                chunk[i] = static_cast<char>((done + i) * 131u >> 3);
            }
            stream->get().write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    });
}

} // namespace

// The order matters: own flags first, as they fix size and folder; then keys and server settings;
// then the stored file; then the node, its data and its source; the item last, because it is made
// from the id alone.
int main(int argc, char** argv)
{
    fs::path given;
    VelmorTest::takeOwnFlags(argc, argv,
        {{"--size-mib=", [](const std::string& v) { documentSize = std::stoul(v) << 20; }},
         {"--dir=", [&given](const std::string& v) { given = v; }}});
    scratch = VelmorTest::makeBenchmarkScratch(given);
    if (scratch.empty()) {
        return 1;
    }
    VelmorTest::useTestKeySettings(scratch);
    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    app.setKeyList(boost::make_shared<VelmorTest::FakeKeyList>(true));
    app.setServer(VelmorTest::FakeServer::withDeviceEncryption(true));
    writeStoredDocument();

    // The document as the data store and the bridge find it.
    Pontrel::InteropInit::load();
    const NodePtr node = boost::make_shared<Node>(
        *NodeID::makeChannelNodeID(64),
        JsonWrapper(R"({"name": "Survey", "nodeType": "FILE", "contentType": "application/pdf"})"),
        boost::shared_ptr<Server>());
    // A local object registered by its address, so it has to be unregistered before main returns.
    OneDocument source(node);
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    // The handle leads from the node to the encrypted file just written, so no download is
    // involved.
    store->nodeDataFactory->handle = boost::make_shared<NodeDataHandle>(
        boost::make_shared<NodeData>(node->getID(), storedPath(), true, node), boost::shared_future<NodeDataInfo>());
    app.setDataStore(store);
    const NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    NodeFactory::setSharedInstance(factory);
    factory->registerNodeSourceFor(&source, NodeClasses::ChannelNode);
    item = NodeItemCore2::createWithPtr(node->getIDPtr());

    benchmark::Initialize(&argc, argv);
    VelmorTest::WallTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Millions of bytes, not MiB: 64 MiB count as about 67.1 MB in the printed rates.
    const double megabytes = static_cast<double>(documentSize) / 1e6;
    // Looked up by name, so these strings have to follow the names of the benchmark functions.
    const double copy = reporter.medianSeconds("BM_TemporaryFileForPreview");
    const double read = reporter.medianSeconds("BM_LocalStorageReadIntoMemory");
    // Needs a positive time for both, which also keeps the divisions below from dividing by zero.
    // The ratio of the rates is the inverse ratio of the times: 0.10 s for the copy and 0.07 s for
    // the read give 0.70.
    if (copy > 0 && read > 0) {
        std::printf("\nDocument of %zu MiB, encrypted: temporaryFileForPreview %.1f MB/s, LocalStorage read into "
                    "memory %.1f MB/s, ratio %.2f (target at least 0.70)\n",
                    documentSize >> 20, megabytes / copy, megabytes / read, read / copy);
    }

    item.reset();
    factory->unregister(static_cast<const NodeSource*>(&source));
    app.setDataStore(nullptr);
    // With an error code the removals do not throw, so a failed cleanup leaves the exit status at
    // 0.
    boost::system::error_code ec;
    // A folder named by the caller is kept and loses only the stored document; one made here is
    // removed whole.
    if (given.empty()) {
        fs::remove_all(scratch, ec);
    } else {
        fs::remove(storedPath(), ec);
    }
    return 0;
}
