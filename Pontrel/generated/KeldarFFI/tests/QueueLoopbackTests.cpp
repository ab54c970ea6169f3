// The transfer-queue families across the C interface against the loopback
// device API: the audit queue of a real data store (a session logged in,
// a policy that encrypts what is stored) closes its log into a batch, the
// batch reads back through the interface's decrypting stream, and sending
// it empties the queue once the server has it.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Security/AuditLog.h"
#include "Keldar/Security/AuditLogQueueImpl.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "Ostrum/Time.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ios>

using namespace std::chrono_literals;

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::objectIn;
using KeldarFFITest::taken;

class AuditQueueInterfaceTest : public VelmorTest::LoggedInStoreTest {
protected:
    AuditQueueInterfaceTest() : LoggedInStoreTest("Ledger-Window-63") {}

    ~AuditQueueInterfaceTest() override
    {
        ffi::AuditLogQueue_delete(queueBox);
        queue.reset();
        stopSession();
    }

    void start()
    {
        ASSERT_NO_FATAL_FAILURE(startOnline("audit-interface"));
        queue = boost::make_shared<AuditLogQueueImpl>(store);
        // The box a data store's getter would hand out: on the queue's root.
        queueBox = KeldarFFITest::boxOf(boost::shared_ptr<TextFileQueueManager>(queue));
    }

    std::vector<boost::filesystem::path> batches() const
    {
        std::vector<boost::filesystem::path> found;
        for (boost::filesystem::directory_iterator it(store->getBasePath() / "AuditLog" / "Queue"), end; it != end;
             ++it) {
            found.push_back(it->path());
        }
        return found;
    }

    bool serverHas(const std::string& message) const
    {
        const auto entries = audit.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
            return nlohmann::json::parse(entry).value("actionMessage", "") == message;
        });
    }

    VelmorTest::AuditLogModel audit{server, model};
    boost::shared_ptr<AuditLogQueueImpl> queue;
    SomePtr* queueBox = nullptr;
};

} // namespace

TEST_F(AuditQueueInterfaceTest, ACycledLogBecomesAnEncryptedBatchThatReadsBackAndReachesTheServer)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string message = "Kündigung gesucht";

    EXPECT_EQ(taken(ffi::TextFileQueueManager_getOpenPath(queueBox)),
              (store->getBasePath() / "AuditLog" / "Open").string());
    EXPECT_TRUE(ffi::TextFileQueueManager_empty(queueBox));

    SomePtr* log = ffi::AuditLogQueue_getCurrentLog(queueBox);
    ASSERT_NE(log, nullptr);
    SomePtr* sameLog = ffi::AuditLogQueue_getCurrentLog(queueBox);
    EXPECT_EQ(objectIn<void>(sameLog), objectIn<void>(log));
    objectIn<AuditLog>(log)->log(Time::currentUTCTime(), AuditLog::Search, message, {}, {});
    ffi::AuditLog_delete(sameLog);
    ffi::AuditLog_delete(log);

    ffi::AuditLogQueue_cycleLog(queueBox);
    EXPECT_FALSE(ffi::TextFileQueueManager_empty(queueBox));
    const auto found = batches();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(VelmorTest::readFile(found[0]).find("auditLogs"), std::string::npos);

    // The batch is stored under the build's fixed key; the interface's
    // stream decrypts it.
    SomePtr* stream = ffi::InputStream_make(found[0].c_str(), static_cast<int>(std::ios_base::in | std::ios_base::binary),
                                            Zyr::Crypto::Default);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(ffi::InputStream_good(stream));
    EXPECT_EQ(taken(ffi::AesDecryptionStream_path(stream)), found[0].string());
    const auto text = taken(ffi::InputStream_readToString(stream));
    EXPECT_TRUE(ffi::InputStream_eof(stream));
    ffi::InputStream_delete(stream);
    ASSERT_TRUE(text);
    ASSERT_TRUE(nlohmann::json::accept(*text)) << *text;
    const nlohmann::json batch = nlohmann::json::parse(*text);
    ASSERT_EQ(batch.at("auditLogs").size(), 1u) << *text;
    EXPECT_EQ(batch.at("auditLogs")[0].at("actionMessage"), message);
    EXPECT_EQ(batch.at("auditLogs")[0].at("actionType"), "search");

    ffi::TextFileQueueManager_sendQueue(queueBox);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return serverHas(message); }, 30s));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ffi::TextFileQueueManager_empty(queueBox); }, 30s));
    EXPECT_EQ(audit.acceptedBatches(), 1);
    EXPECT_TRUE(batches().empty());
}
