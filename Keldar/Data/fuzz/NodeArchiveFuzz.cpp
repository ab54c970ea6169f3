// Node archive loading: the local data store reads every node record in
// its record folder through the storage gateway when it is made. Each
// input is the one record there; the store's table is cleared after.
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSerialization.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <iterator>

namespace {

// The seed builder and the fuzz entry share this one path, so each write replaces the last record.
// The name stays the same whatever id the archived node has: the notebook seed, id 7, is saved
// here too.
boost::filesystem::path nodeFuzzRecord()
{
    return LocalDataStoreImpl::getNodeRecordFolder() / "LocalFile-1";
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    using LocalFileID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;
    using NotebookID = NodeIDConcreteType<NodeIDTypes::NotebookFile_type>;
    std::vector<std::string> seeds;
    const auto file = boost::make_shared<Node>(LocalFileID(1), "Quarterly report");
    file->setContentType("application/pdf");
    file->setDescription("described");
    file->setUploadFilename("report.pdf");
    for (const NodePtr& node : {file, boost::make_shared<Node>(NotebookID(7), "notebook")}) {
        // The seeds are saved as Unencrypted because the plain stream below reads the file back as
        // it stands; its bytes then have the form that the fuzz entry writes.
        LocalStorage().openWriteArchive(Zyr::Crypto::KeyType::Unencrypted, nodeFuzzRecord(),
                                        [&](boost::archive::text_oarchive& archive) {
                                            const boost::shared_ptr<const Node> saved = node;
                                            archive << saved;
                                        });
        boost::filesystem::ifstream in(nodeFuzzRecord(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without this the last seed's record would stay in the folder that a store reads when it is
    // made.
    boost::filesystem::remove(nodeFuzzRecord());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // Truncating drops the tail of a longer earlier input. The inner block closes the stream,
        // so all bytes are in the file before the store reads it.
        boost::filesystem::ofstream out(nodeFuzzRecord(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Only the constructor's loading matters, so the store is dropped at once. No exception is
    // caught here: one that escapes ends the run as a crash.
    boost::make_shared<LocalDataStoreImpl>();
    LocalDataStoreImpl::forgetLoadedNodes();
    return 0;
}
