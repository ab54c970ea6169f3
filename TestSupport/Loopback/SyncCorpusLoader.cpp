#include "TestSupport/Loopback/SyncCorpusLoader.h"

#include <cstdio>
#include <optional>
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
    for (std::size_t i = 0; i < options.folders; ++i) {
        SyncListModel::ServerNode folder;
        folder.id = options.firstFolderId + static_cast<std::int64_t>(i);
        char name[32];
        std::snprintf(name, sizeof name, "Folder %03zu", i + 1);
        folder.name = name;
        corpus.folderNames.push_back(folder.name);
        folder.file = false;
        nodes.putNode(std::move(folder));
        corpus.folders.push_back(options.firstFolderId + static_cast<std::int64_t>(i));
    }
    // The folder a document is filed in: the opened one first, then the
    // others in turn.
    const auto folderOf = [&](std::size_t index) -> std::optional<std::int64_t> {
        if (corpus.folders.empty()) {
            return std::nullopt;
        }
        if (index < options.openedFolderDocuments || corpus.folders.size() == 1) {
            return corpus.folders.front();
        }
        return corpus.folders[1 + (index - options.openedFolderDocuments) % (corpus.folders.size() - 1)];
    };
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
        node.channelParent = folderOf(i);
        corpus.totalBytes += data.size();
        files.setDocument(id, std::move(data));
        nodes.putNode(std::move(node));
        corpus.documents.push_back(id);
    }
    const std::vector<std::int64_t>& members = corpus.folders.empty() ? corpus.documents : corpus.folders;
    libraries.setLibrary(SyncLibrariesModel::record(options.libraryId, "Corpus", members));
    libraries.setSynced({options.libraryId});
    std::vector<std::int64_t> synced = corpus.folders;
    synced.insert(synced.end(), corpus.documents.begin(), corpus.documents.end());
    journal.setSyncedNodes(device, synced);
    return corpus;
}

} // namespace VelmorTest
