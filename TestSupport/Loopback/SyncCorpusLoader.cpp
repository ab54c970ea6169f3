#include "TestSupport/Loopback/SyncCorpusLoader.h"

#include <random>
#include <string>

namespace VelmorTest {

SyncCorpus loadSyncCorpus(const SyncCorpusOptions& options, const SyncAckModel::Device& device, SyncListModel& nodes,
                          SyncLibrariesModel& libraries, FileDownloadModel& files, SyncAckModel& journal)
{
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<std::size_t> sizes(options.minBytes, options.maxBytes);
    std::uniform_int_distribution<int> bytes(0, 255);

    SyncCorpus corpus;
    corpus.libraryId = options.libraryId;
    for (std::size_t i = 0; i < options.documents; ++i) {
        const std::int64_t id = options.firstId + static_cast<std::int64_t>(i);
        std::string data(sizes(random), '\0');
        for (char& c : data) {
            c = static_cast<char>(bytes(random));
        }
        SyncListModel::ServerNode node;
        node.id = id;
        node.name = "Document " + std::to_string(id) + ".pdf";
        node.latestFileHash = FileDownloadModel::sha1Hex(data);
        node.size = static_cast<std::int64_t>(data.size());
        if (options.parsedText) {
            node.parsedText = "corpus" + std::to_string(id);
        }
        if (options.channelSpecificIds) {
            node.channelSpecificId = "VD-" + std::to_string(id);
        }
        corpus.totalBytes += data.size();
        files.setDocument(id, std::move(data));
        nodes.putNode(std::move(node));
        corpus.documents.push_back(id);
    }
    libraries.setLibrary(SyncLibrariesModel::record(options.libraryId, "Corpus", corpus.documents));
    libraries.setSynced({options.libraryId});
    journal.setSyncedNodes(device, corpus.documents);
    return corpus;
}

} // namespace VelmorTest
