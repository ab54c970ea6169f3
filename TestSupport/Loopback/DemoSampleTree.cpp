#include "TestSupport/Loopback/DemoSampleTree.h"

#include <utility>

namespace VelmorTest {

namespace {

struct SampleDocument {
    const char* name;
    const char* text;
};

struct SampleFolder {
    const char* name;
    std::vector<SampleDocument> documents;
};

const std::vector<SampleFolder>& sampleFolders()
{
    static const std::vector<SampleFolder> folders{
        {"Contracts",
         {{"Supplier agreement.txt", "The supplier delivers the goods within thirty days of the order.\n"},
          {"Service levels.txt", "Support answers within one working day.\n"}}},
        {"Reports",
         {{"Quarterly summary.txt", "Revenue grew by four per cent over the quarter.\n"},
          {"Site visit.txt", "The warehouse was inspected on Monday; no findings.\n"}}},
        {"Handbook",
         {{"Welcome.txt", "Welcome to VelmorDocs. Documents of this folder are kept on the device.\n"},
          {"Travel policy.txt", "Book travel at least two weeks ahead.\n"}}},
    };
    return folders;
}

} // namespace

std::vector<std::string> DemoSampleTree::folderNames()
{
    std::vector<std::string> names;
    for (const SampleFolder& folder : sampleFolders()) {
        names.emplace_back(folder.name);
    }
    return names;
}

DemoSampleTree::DemoSampleTree(LoopbackServer& server, const std::string& username, const std::string& password,
                               const std::string& devicePart)
    : api(server), policies(server, api), versions(server), device{username, devicePart}, acks(server, api),
      nodes(server, api, acks, device), libraries(server, api), files(server, api), browse(server, api),
      deviceLibraries(server, api), directory(server, api), auditLogs(server, api)
{
    api.addUser(username, password);
    api.setLoginDetail("serverName", ServerName);

    std::vector<std::string> channelListing;
    std::vector<std::int64_t> synced;
    std::int64_t nextId = ChannelId + 1;
    for (const SampleFolder& folder : sampleFolders()) {
        const std::int64_t folderId = nextId++;
        channelListing.push_back(BrowseModel::folder(folderId, folder.name));
        SyncListModel::ServerNode folderNode;
        folderNode.id = folderId;
        folderNode.name = folder.name;
        folderNode.file = false;
        folderNode.channelParent = ChannelId;
        nodes.putNode(folderNode);

        std::vector<std::string> folderListing;
        for (const SampleDocument& document : folder.documents) {
            const std::int64_t id = nextId++;
            const std::string bytes = document.text;
            folderListing.push_back(BrowseModel::document(id, document.name, static_cast<std::int64_t>(bytes.size())));
            SyncListModel::ServerNode node;
            node.id = id;
            node.name = document.name;
            node.contentType = "text/plain";
            node.latestFileHash = FileDownloadModel::sha1Hex(bytes);
            node.size = static_cast<std::int64_t>(bytes.size());
            node.parsedText = bytes;
            node.channelParent = folderId;
            files.setDocument(id, bytes);
            nodes.putNode(std::move(node));
            if (folder.name == LibraryName) {
                synced.push_back(id);
            }
        }
        browse.setListing("ChannelNode/" + std::to_string(folderId), std::move(folderListing));
    }
    browse.setListing("SourceLocations", {BrowseModel::folder(ChannelId, ChannelName)});
    browse.setListing("ChannelNode/" + std::to_string(ChannelId), channelListing);
    const std::string library = BrowseModel::library(LibraryId, LibraryName);
    browse.setListing("LibrariesAll", {library});
    browse.setListing("LibrariesDevice", {library});
    browse.setListing("LibrariesServer", {library});
    browse.setListing("Library/" + std::to_string(LibraryId), {});

    libraries.setLibrary(SyncLibrariesModel::record(LibraryId, LibraryName, synced));
    libraries.setSynced({LibraryId});
    acks.setSyncedNodes(device, synced);
    deviceLibraries.setLibraries({DeviceLibrariesModel::library(LibraryId, LibraryName)});
    directory.setSections({{"D", {UserDirectoryModel::entry(1, "Demo User", username + "@demo.invalid")}}});
    directory.setUserDatabase(R"({"users": [], "groups": []})");
}

} // namespace VelmorTest
