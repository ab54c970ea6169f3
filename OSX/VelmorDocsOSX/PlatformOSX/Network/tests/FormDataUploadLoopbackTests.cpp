// The form-data recovery report end to end: a real login makes the data
// store in a scratch data home, encrypted form files are put in its
// "forms" folders, and the session's upload reaches the loopback server,
// which decodes the multipart body.

#include "Keldar/ClientConfig.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/Protocol/MultipartFormatter.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/FormRecoveryModel.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// Drives the form upload of a real session against the loopback server, either by raising the
// request event or by calling the session directly. A login must come first for anything that uses
// the forms folders, since their path is taken from the data store the login creates. Results are
// then read from three sides: the outcomes delivered on the bus, the reports the server model
// decoded, and the files left on disk. The last test needs no session: it checks the model's
// decoder against the formatter's own output, which the part comparisons in the other tests rest
// on.
const std::string kFormUploadPassword = "Harbour-Quill-41";

// The recovery outcomes as the bus delivers them.
class RecoveryEvents : private HasEventHandlers {
public:
    RecoveryEvents()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                // The subscription names this one event type, so the cast result is used without a
                // null check; subscribing to further types would need one.
                const auto finished = boost::dynamic_pointer_cast<AppEvents::FinishedUploadingRecoveryData>(event);
                std::lock_guard<std::mutex> lock(mutex_);
                outcomes_.push_back(finished->getSucceeded());
            },
            nextHandlerId(), typeid(AppEvents::FinishedUploadingRecoveryData));
    }
    // A delivery may still be writing the outcomes when the test ends.
    ~RecoveryEvents() { unsubscribeAndSettle(*this); }

    // Returns a copy taken under the lock, so a test can poll it while the handler is still
    // appending.
    std::vector<bool> outcomes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcomes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<bool> outcomes_;
};

// Lists a folder without throwing: a folder that is missing or cannot be read gives an empty list,
// and an error midway ends the listing. An empty result therefore means "no files found", not that
// the folder exists.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    boost::system::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        files.push_back(it->path());
    }
    return files;
}

class FormDataUploadTest : public ::testing::Test, public TransportTest {
protected:
    FormDataUploadTest()
    {
        // The application gets its credentials, keys and client config before the session is made
        // further down, and the policy is already saved in the config by then.
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser("alice", kFormUploadPassword);
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                       R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                       R"("allowDeviceEncryption": true})"))),
                                   "");
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
    }
    ~FormDataUploadTest() override
    {
        // A login or connection probe still under way is given time to finish before the session
        // is taken apart. The result is ignored, so a timeout here does not fail the test.
        pumpMainLoopUntil([this] {
            return !session->getMiddlewareTokenController()->isLoggingIn() && !session->getConnectionProbe();
        });
        // As a logout ends it: the store (which holds the session, and whose
        // forms source hears the bus) goes first.
        session->shutdownDatastore();
        session->shutdown();
        // Work already queued by the two shutdowns runs out before the application lets go of the
        // session.
        drainNamedQueues();
        app.setServer({});
    }

    // Credentials are set on the token before the online validation starts. Success is then read
    // from the events the application has processed, and the controller must also have stopped
    // logging in before the data store is looked at.
    void login()
    {
        const AuthTokenControllerPtr controller = session->getMiddlewareTokenController();
        controller->getToken()->setCredentials(Credentials("alice", kFormUploadPassword));
        controller->tryValidateOnline();
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                for (const EventPtr& event : app.processedEvents()) {
                    if (boost::dynamic_pointer_cast<LoginStatus::LoginSuccess>(event)) {
                        return true;
                    }
                }
                return false;
            },
            30s));
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !controller->isLoggingIn(); }, 30s));
        ASSERT_TRUE(session->getDataStore());
    }

    // Valid only after login(), as it dereferences the session's data store.
    fs::path forms() const { return session->getDataStore()->getBasePath() / "forms"; }

    // A form file as the forms code stores it; returns its plain content.
    std::string putForm(const fs::path& path, const std::string& content)
    {
        // Written through the local store with the binary data key type, so the file on disk is
        // encrypted. Returning the content lets a caller write the file and record the expected
        // part in one statement.
        LocalStorage().openWrite(path, Zyr::Crypto::KeyType::BinaryData, path, LocalStorage::Truncate,
                                 [&content](const OutputStreamPtr& output) { output->get() << content; });
        return content;
    }

    // Looks at the requests the server recorded rather than at decoded reports, for the tests
    // which expect that nothing was sent at all.
    std::vector<RecordedRequest> reportRequests() const
    {
        return requestsTo("POST", DeviceApiModel::CrashReportPath);
    }

    // Asks for the upload as the user interface does and waits for the outcome.
    bool requestUploadAndWait(std::size_t outcomesBefore)
    {
        // The count of outcomes seen so far is passed in, so an earlier outcome cannot be taken
        // for the answer to this request: with 0 the first one ends the wait, with 1 the second.
        // False means none came within 30 seconds.
        app.raiseEvent(boost::make_shared<AppEvents::RequestTroubleshootingFormDataUpload>(),
                       DispatchType::WorkerThread);
        return waitUntil([&] { return events.outcomes().size() > outcomesBefore; }, 30s);
    }

    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    FormRecoveryModel recovery{server, model};
    ManualScheduler scheduler;
    RecoveryEvents events;
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    // Assigned in the constructor body, once the application is set up. Being declared last, this
    // reference is the first member released.
    ServerImplPtr session;
};

} // namespace

TEST_F(FormDataUploadTest, TheStoredFormsReachTheServerAsPlainPartsAndTheBodyFileGoes)
{
    login();
    std::map<std::string, std::string> expected;
    std::string binary = "form bytes:";
    // Every byte value once after the 11-byte prefix, 267 bytes in all, so zero bytes, line breaks
    // and dashes must pass through the multipart body unchanged.
    for (int byte = 0; byte < 256; ++byte) {
        binary += static_cast<char>(byte);
    }
    expected[(forms() / "data" / "a.form").string()] = putForm(forms() / "data" / "a.form", binary);
    // This file and the next are left out of the expected map: "Info" is skipped in the data
    // folder but sent from the archive folder, and the unqueued-save marker is not sent either.
    putForm(forms() / "data" / "Info", "data folder info");
    putForm(forms() / "data" / "b.hasUnqueuedSave", "1");
    expected[(forms() / "archive" / "Info").string()] = putForm(forms() / "archive" / "Info", "archive info");
    expected[(forms() / "archive" / "c.form").string()] = putForm(forms() / "archive" / "c.form", "archived form c");
    // Encrypted at rest: the server must get the plain content all the same.
    EXPECT_EQ(readFile(forms() / "archive" / "c.form").find("archived form c"), std::string::npos);

    ASSERT_TRUE(requestUploadAndWait(0));
    EXPECT_EQ(events.outcomes(), std::vector<bool>{true});

    const auto reports = recovery.reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].wellFormed);
    std::map<std::string, std::string> received;
    for (const FormRecoveryModel::Part& part : reports[0].parts) {
        received[part.name] = part.bytes;
    }
    // Comparing whole maps catches a skipped file that was sent as well as a form that is missing.
    // Parts are keyed by the full path of the form file.
    EXPECT_EQ(received, expected);
    const RecordedRequest& request = reports[0].request;
    EXPECT_EQ(request.header("X-Velmor-Report-Filename").value_or(""), "kvq.data.recovery");
    EXPECT_EQ(request.header("Content-Type").value_or(""), "application/octet-stream");
    EXPECT_EQ(request.header("X-Velmor-DeviceId").value_or(""), InstallID::sharedInstance().getDevicePart());
    EXPECT_EQ(request.header("X-Velmor-InstallId").value_or(""), InstallID::sharedInstance().getInstallPart());

    // The outcome can arrive before the posted body file is deleted, hence the wait.
    EXPECT_TRUE(waitUntil([] { return filesIn(DataPaths::getPostDataPath()).empty(); }, 20s));
    EXPECT_FALSE(fs::exists(LocalStorage().makeTempPathWithFileName("form-recovery.dump")));
}

TEST_F(FormDataUploadTest, AFailedReportIsReportedAndWithoutAStoreNothingIsSent)
{
    // Before login there is no data store, so the call returns without a request or an outcome.
    // Draining the queues first gives a wrongly queued send the chance to show up.
    session->sendFormData();
    drainNamedQueues();
    EXPECT_TRUE(reportRequests().empty());
    EXPECT_TRUE(events.outcomes().empty());

    login();
    // Both folders have to exist, or the upload would throw instead of reaching the server.
    fs::create_directories(forms() / "data");
    fs::create_directories(forms() / "archive");
    // The server answers the report with status 500, which must come back as a single failed
    // outcome; the body file has to go in this case too.
    recovery.scriptStatuses({500});
    ASSERT_TRUE(requestUploadAndWait(0));
    EXPECT_EQ(events.outcomes(), std::vector<bool>{false});
    const auto reports = recovery.reports();
    ASSERT_EQ(reports.size(), 1u);
    // Both folders empty: the closing boundary alone.
    EXPECT_TRUE(reports[0].wellFormed);
    EXPECT_TRUE(reports[0].parts.empty());
    EXPECT_TRUE(waitUntil([] { return filesIn(DataPaths::getPostDataPath()).empty(); }, 20s));
}

TEST_F(FormDataUploadTest, AMissingFolderSendsNothingAndLeavesNothingInTheNextCallsWay)
{
    login();
    // With a form present in the data folder, the missing archive folder is the only reason for
    // the failure below.
    putForm(forms() / "data" / "a.form", "alpha");
    // The store's forms source made the archive folder at login.
    fs::remove_all(forms() / "archive");

    // Called directly rather than through the event, so the exception reaches the test itself.
    EXPECT_ANY_THROW(session->sendFormData());
    drainNamedQueues();
    EXPECT_TRUE(reportRequests().empty());
    EXPECT_TRUE(events.outcomes().empty());
    // A dump or body file left by the failed call could get in the way of the next one, which is
    // made below on the same session.
    EXPECT_FALSE(fs::exists(LocalStorage().makeTempPathWithFileName("form-recovery.dump")));
    EXPECT_TRUE(filesIn(DataPaths::getPostDataPath()).empty());

    fs::create_directories(forms() / "archive");
    session->sendFormData();
    ASSERT_TRUE(waitUntil([&] { return !events.outcomes().empty(); }, 30s));
    EXPECT_EQ(events.outcomes(), std::vector<bool>{true});
    const auto reports = recovery.reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].parts.size(), 1u);
    EXPECT_EQ(reports[0].parts[0].bytes, "alpha");
}

TEST(FormRecoveryModelTest, DecodesWhatTheFormatterWritesAndRefusesWhatItDoesNot)
{
    TempDir folder;
    const fs::path source = folder / "part.bin";
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        // The cast keeps the low eight bits, so the values wrap: i = 37 gives 259, stored as 3. As
        // 7 is odd, each run of 256 bytes holds every value once.
        bytes += static_cast<char>(i * 7);
    }
    writeFile(source, bytes);
    const fs::path body = folder / "body";
    {
        // The inner scope ends the formatter and the stream before the body is read back.
        OutputStreamPtr output =
            LocalStorage().openWrite(body, Zyr::Crypto::KeyType::Unencrypted, body, LocalStorage::CreateNew);
        MultipartFormatter formatter(output);
        formatter.addPart("/forms/data/x.form", LocalStorage().openRead(source, Zyr::Crypto::KeyType::Unencrypted));
        formatter.addPart("note", "plain text", "text/plain");
        formatter.appendLastBoundary();
        output->flush();
    }
    std::vector<FormRecoveryModel::Part> parts;
    ASSERT_TRUE(FormRecoveryModel::decode(readFile(body), parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "/forms/data/x.form");
    EXPECT_EQ(parts[0].bytes, bytes);
    EXPECT_EQ(parts[1].name, "note");
    EXPECT_EQ(parts[1].bytes, "plain text");

    // Four refusals: an empty body, a boundary line with nothing after it, text without a
    // boundary, and a real body cut at 200 bytes, which falls far short of the end of the
    // 5000-byte first part.
    for (const std::string& bad : {std::string(), std::string("--frontier\r\n"), std::string("garbage"),
                                   readFile(body).substr(0, 200)}) {
        EXPECT_FALSE(FormRecoveryModel::decode(bad, parts)) << bad;
    }
}
