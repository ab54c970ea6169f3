#pragma once
// DemoSampleTree: a complete server for one account over a loopback server,
// shaped as a real one answers: a channel of nested folders holding a few
// dozen documents of several types (text, PDF and PNG files and e-mail
// messages, the binary ones made at construction), node records with what a
// server sends (channel id, nested-set numbers, path, rights, sizes, dates),
// two libraries (one synced to the device, one the user owns and may
// manage), a security policy that allows this user's actions and carries
// the channel's own policy, and every model a session asks of (login,
// policy, version, change list and acknowledgements, files, browse and
// search, node sizes, device libraries, user directory, audit records).
// Shared by the demonstration server and the tests that sign in to it.
//
// POST "/device/action/performAction" applies "createFolder", "rename",
// "delete", "move" and "copy" to the tree as a server does, and an accepted
// upload (UploadModel's endpoints) adds a document or a version: the records
// (nodes.tree()), the browse listings, the files and the search follow, and
// the device's change list gets a change for each node it holds; new nodes
// get nested-set numbers of their own, outside their parent's bounds. The
// answer is {"success", "result": {"resultCode", "message", "nodeChanges",
// "nodes"}}; "NotFound", "AlreadyExists" or "InvalidInput" change nothing.
// A library ticked or unticked (the device libraries' update, or
// "changeLibrarySyncStatus") changes the synced set and journals "add" or
// "delete" for each of its nodes; the server keeps them.
//
// Any thread may call the const members; the handlers run on the server's
// I/O thread.

#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/LibrarySizeModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "TestSupport/Loopback/SyncListModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class DemoSampleTree {
public:
    static constexpr std::int64_t ChannelId = 7000;
    // The number of the channel's tree, carried by each of its nodes.
    static constexpr std::int64_t ChannelNsthread = 7;
    static constexpr std::int64_t LibraryId = 7900;
    static constexpr std::int64_t SecondLibraryId = 7901;
    static inline const std::string ChannelName = "Velmor Demo";
    // Synced to the device; owned by someone else.
    static inline const std::string LibraryName = "Handbook";
    // Not synced; owned by the user, who may manage it.
    static inline const std::string SecondLibraryName = "Team Projects";
    // The name the server gives itself at login.
    static inline const std::string ServerName = "VelmorDocs Demo";

    // The account's device is the user and the client installation's device
    // part, as its login names it.
    DemoSampleTree(LoopbackServer& server, const std::string& username, const std::string& password,
                   const std::string& devicePart);
    ~DemoSampleTree();
    DemoSampleTree(const DemoSampleTree&) = delete;
    DemoSampleTree& operator=(const DemoSampleTree&) = delete;

    // The channel's top-level folder names, in order.
    static std::vector<std::string> folderNames();

    // The id of the folder or document at the path within the channel
    // ("Reports/Quarterly/Q1 report.txt") as constructed; 0 for none.
    std::int64_t idOf(const std::string& path) const;
    // A document's bytes as the server sends them now (copies included);
    // empty for no document.
    std::string contentOf(std::int64_t id) const;
    // A library's members (documents and folders), in library order.
    std::vector<std::int64_t> libraryMembers(std::int64_t libraryId) const;
    // The bytes of a library's documents together, a folder member's included.
    std::int64_t totalBytes(std::int64_t libraryId) const;

    DeviceApiModel api;
    SecurityPolicyModel policies;
    ServerVersionModel versions;
    const SyncAckModel::Device device;
    SyncAckModel acks;
    SyncListModel nodes;
    SyncLibrariesModel libraries;
    FileDownloadModel files;
    BrowseModel browse;
    DeviceLibrariesModel deviceLibraries;
    UserDirectoryModel directory;
    AuditLogModel auditLogs;
    LibrarySizeModel sizes;
    // The document uploads; an accepted one changes the tree as an action does.
    UploadModel uploads;

    struct Live;

private:
    std::map<std::string, std::int64_t> ids_;
    std::map<std::int64_t, std::vector<std::int64_t>> members_;
    // The server's tree as actions change it; last, so it goes first.
    const std::shared_ptr<Live> live_;
};

} // namespace VelmorTest
