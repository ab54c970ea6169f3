#pragma once
// The login of the end-to-end tests of the user's node changes: the
// loopback server's node tree and security policy, a login whose store
// records the syncs a change asks for instead of running them, and the
// session holding the server's policy before a test starts.

#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerActionModel.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <initializer_list>

namespace VelmorTest {

class UserActionLoginTest : public LoggedInLoopbackTest {
protected:
    // The server's policy allows each of `flags` and carries the channels'
    // own policies (`channels`, its extended configuration); `adjust` may
    // change the store's makers further.
    void loginForUserActions(const char* channels, std::initializer_list<const char*> flags,
                             const std::function<void(DataStoreImpl::Makers&)>& adjust = {})
    {
        for (const char* flag : flags) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", channels);
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        if (adjust) {
            adjust(makers);
        }
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The session takes the server's policy after the login.
        ASSERT_TRUE(pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowRenameAction() && policy->getExtendedConfiguration();
        }));
        // The loopback login reply leaves the version out; the session keeps
        // the one a login reply carries in its configuration.
        config->setServerVersion("9.0.0.0");
    }

    ServerActionModel tree{server, model};
    SecurityPolicyModel serverPolicy{server, model};
};

} // namespace VelmorTest
