#pragma once
// Fills the loopback server's models with a corpus of documents for full
// syncs: each document is a channel node in the change list (journalled
// "add" for the device), its bytes behind the file endpoint, and all of
// them the nodes of one library synchronised to the device. Sizes and bytes
// come from a fixed seed, so two loads of the same size are equal.

#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "TestSupport/Loopback/SyncListModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VelmorTest {

struct SyncCorpus {
    std::int64_t libraryId = 0;
    std::vector<std::int64_t> documents; // node ids, ascending
    // The folders of the layout, ascending; the first is the opened one.
    std::vector<std::int64_t> folders;
    std::vector<std::string> folderNames;
    std::uint64_t totalBytes = 0;
};

struct SyncCorpusOptions {
    std::size_t documents = 100;
    std::size_t minBytes = 1024;
    std::size_t maxBytes = 8192;
    std::uint32_t seed = 48;
    std::int64_t firstId = 100000;
    std::int64_t libraryId = 900;
    // Each document's text as the server parsed it: "corpus<id>", so a
    // search can find one document by its text. None when false.
    bool parsedText = false;
    // Each document's channel-specific id: "VD-<id>". None when false.
    bool channelSpecificIds = false;
    // A folder layout: the library's members are this many folders ("Folder
    // 001"...), ids from firstFolderId, and the documents are filed in them
    // (channelParent): the first `openedFolderDocuments` in the first
    // folder, the rest in turn among the others, so every size shows the
    // same opened folder. None when 0: the documents are the members.
    std::size_t folders = 0;
    std::size_t openedFolderDocuments = 1000;
    std::int64_t firstFolderId = 50000;
};

// Puts the corpus into the models; the libraries model's synced set becomes
// this one library.
SyncCorpus loadSyncCorpus(const SyncCorpusOptions& options, const SyncAckModel::Device& device, SyncListModel& nodes,
                          SyncLibrariesModel& libraries, FileDownloadModel& files, SyncAckModel& journal);

} // namespace VelmorTest
