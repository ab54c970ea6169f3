#pragma once
// Sharing over a real data store logged in to the loopback server, which
// makes share links and takes the audit log. Channels carry their own
// policies, all allowing e-mail:
//   1 "links": links, also without a login or a limit, but never without
//     an expiry, and no download notification;
//   2 "noLinks": no links;
//   3 "free": links with every choice, notification included.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"

#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/ShareLinkModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <string>
#include <vector>

namespace VelmorTest {

// Before the store's login, which reads the texts first.
struct ShippedResourcesFirst {
    ShippedResourcesFirst() { useShippedResources(); }
};

class SharingStoreTest : private ShippedResourcesFirst, public NodeItemStoreTest {
protected:
    enum SharingChannel { Links = 1, NoLinks = 2, Free = 3 };

    void SetUp() override { makeApplication(); }
    virtual void makeApplication() { qtApplication(); }

    void startSharingStore()
    {
        // A node's policy is the server's and its channel's together.
        for (const char* flag : {"allowOpenIn", "allowTwoWaySync", "allowAuditLogging", "allowEmail", "allowLinks",
                                 "allowLinksWithoutLogin", "allowLinksWithoutTimeout", "allowLinksWithoutLimit",
                                 "allowLinksNotifyCreatorOnDownload"}) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", R"({"serverEmailSupported": true, "channelConfigs": {
            "links": {"id": 1, "nsthread": 1, "securityPolicy": {"allowOpenIn": true, "allowTwoWaySync": true,
                "allowEmail": true, "allowLinks": true, "allowLinksWithoutLogin": true,
                "allowLinksWithoutLimit": true, "allowLinksWithoutTimeout": false,
                "allowLinksNotifyCreatorOnDownload": false}},
            "noLinks": {"id": 2, "nsthread": 2, "securityPolicy": {"allowOpenIn": true, "allowTwoWaySync": true,
                "allowEmail": true, "allowLinks": false}},
            "free": {"id": 3, "nsthread": 3, "securityPolicy": {"allowOpenIn": true, "allowTwoWaySync": true,
                "allowEmail": true, "allowLinks": true, "allowLinksWithoutLogin": true,
                "allowLinksWithoutLimit": true, "allowLinksWithoutTimeout": true,
                "allowLinksNotifyCreatorOnDownload": true}}}})");
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        ASSERT_TRUE(pumpQtUntil(
            [&] {
                const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
                return policy && policy->getAllowEmail() && policy->getExtendedConfiguration();
            },
            std::chrono::seconds(30)));
    }

    ShareLinkModel links{server, model};
    AuditLogModel audit{server, model};
};

} // namespace VelmorTest
