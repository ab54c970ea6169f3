#pragma once
// DemoSampleTree: a small, complete server for one account over a loopback
// server: a channel with a few folders of text documents, one library of
// them synced to the device, and every model a session asks of (login,
// policy, version, change list and acknowledgements, files, browse, device
// libraries, user directory, audit records). Shared by the demonstration server and the
// tests that sign in to it.
//
// Any thread may call; the models' handlers run on the server's I/O thread.

#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "TestSupport/Loopback/SyncListModel.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VelmorTest {

class DemoSampleTree {
public:
    static constexpr std::int64_t ChannelId = 7000;
    static constexpr std::int64_t LibraryId = 7900;
    static inline const std::string ChannelName = "Velmor Demo";
    static inline const std::string LibraryName = "Handbook";
    // The name the server gives itself at login.
    static inline const std::string ServerName = "VelmorDocs Demo";

    // The account's device is the user and the client installation's device
    // part, as its login names it.
    DemoSampleTree(LoopbackServer& server, const std::string& username, const std::string& password,
                   const std::string& devicePart);
    DemoSampleTree(const DemoSampleTree&) = delete;
    DemoSampleTree& operator=(const DemoSampleTree&) = delete;

    // The channel's folder names, in order.
    static std::vector<std::string> folderNames();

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
};

} // namespace VelmorTest
