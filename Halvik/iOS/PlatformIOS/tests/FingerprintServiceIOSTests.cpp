// The fingerprint service's logic over a scripted biometric context and a
// scripted protected store, the local-authentication service's refusals,
// and the service as Linux makes it, against a real keyring it must leave
// alone.

#include "Halvik/iOS/PlatformIOS/FingerprintServiceIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/iOS/PlatformIOS/LocalAuthenticationServiceIOS.h"
#include "Halvik/Platform/BundleInfo.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

using namespace Halvik;

namespace {

// The size test has to come first: for a text shorter than the ending, the unsigned subtraction
// would wrap round to a huge offset. Log messages are compared by their ending because they open
// with a bracketed prefix that the tests check separately.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each override reads its public field at the moment of the call, so a test changes the next
// answer by assigning to the field, with no need for a new service. The vector of reasons has no
// lock; read it after the queues have settled.
class ScriptedContext : public BiometricContext {
public:
    bool offers = true;
    bool reportsType = true;
    Answer canEvaluate{true, std::nullopt};
    Answer evaluation{true, std::nullopt};
    BiometryType type = BiometryType::TouchID;
    std::vector<std::string> reasons;

    bool systemOffersBiometrics() override { return offers; }
    bool systemReportsBiometryType() override { return reportsType; }
    Answer canEvaluateBiometrics() override { return canEvaluate; }
    // The answer is copied into the task when the call is made. A test may therefore set the next
    // evaluation while an earlier one is still queued, and the earlier one keeps its own answer.
    void evaluateBiometrics(const std::string& reason, EvaluationDone done) override
    {
        reasons.push_back(reason);
        // The system answers on a thread of its own.
        WorkQueues::Background()->perform([done = std::move(done), answer = evaluation] { done(answer); });
    }
    BiometryType biometryType() override { return type; }
};

// Every call is written down as one string, the operation first and its arguments after it, parted
// by spaces. Comparing the list thus checks the order, the number and the arguments of the calls
// at once. The status fields are what the service sees as the store's answers.
class ScriptedStore : public ProtectedCredentialsStore {
public:
    Copy copy;
    std::int32_t probeStatus = itemNotFound;
    std::int32_t removeStatus = success;

    Copy copyMatching(const std::string& service, const std::string& account, const std::string& prompt) override
    {
        record("copy " + service + " " + account + " " + prompt);
        return copy;
    }
    std::int32_t probe(const std::string& service, const std::string& account) override
    {
        record("probe " + service + " " + account);
        return probeStatus;
    }
    std::int32_t remove(const std::string& service, const std::string& account) override
    {
        record("remove " + service + " " + account);
        return removeStatus;
    }
    // Hands out a copy made under the lock, so a test can compare it while a background read is
    // still adding calls.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    void record(std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// What the service's two streams delivered.
class StreamRecord {
public:
    // The handlers capture the shared state and not this object. An event that is still being
    // delivered while the record is destroyed then writes into memory that the handler itself
    // keeps alive.
    explicit StreamRecord(FingerprintService& service)
    {
        started_ = service.fingerprintReadStarted()->subscribe([state = state_](const FingerprintReadStartedEventPtr& e) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->started.push_back(e->displayMessage);
        });
        results_ = service.fingerprintReadResult()->subscribe([state = state_](const FingerprintEventPtr& e) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->results.push_back(*e);
        });
    }
    ~StreamRecord()
    {
        started_->unsubscribe();
        results_->unsubscribe();
    }
    std::vector<std::string> started() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->started;
    }
    std::vector<FingerprintEvent> results() const
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->results;
    }
    // Waits for at least this many results, so a surplus event would go unnoticed here. Tests that
    // need an exact number call settle() afterwards and then compare the size.
    bool waitForResults(std::size_t count) const
    {
        return VelmorTest::waitUntil([&] { return results().size() >= count; }, std::chrono::seconds(30));
    }
    // Nothing more is queued or running where reads and events go.
    static bool settle()
    {
        return VelmorTest::drainQueues({WorkQueues::Background(), defaultEventQueue()}, std::chrono::seconds(30));
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> started;
        std::vector<FingerprintEvent> results;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<Subscription<FingerprintReadStartedEventPtr>> started_;
    std::shared_ptr<Subscription<FingerprintEventPtr>> results_;
};

class FingerprintServiceTest : public ::testing::Test {
protected:
    ~FingerprintServiceTest() override { ::unsetenv("VELMOR_RESOURCE_DIR"); }

    // The order matters: the information file is written and the environment variable set before
    // BundleInfo is constructed from them. The context is fetched through a lambda, while the
    // store pointer is handed over here, so a test that assigns a different store has to make its
    // service again.
    std::shared_ptr<FingerprintServiceIOS> makeService(const std::string& info = R"({"CFBundleName": "Velmor Test"})")
    {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before BundleInfo is built; a named stream could still hold the text in
        // its buffer.
        std::ofstream((resources / BundleInfo::resourceName).string()) << info;
        ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
        const BundleInfo bundle(*filesystem, *json);
        return std::make_shared<FingerprintServiceIOS>(json, bundle, [this] { return context; }, store);
    }

    VelmorTest::TempDir resources;
    std::shared_ptr<FilesystemIOS> filesystem = std::make_shared<FilesystemIOS>();
    // Built from the member above it, so the filesystem has to stay declared first: members are
    // initialised in the order of their declaration.
    std::shared_ptr<JsonIOS> json = std::make_shared<JsonIOS>(filesystem);
    std::shared_ptr<ScriptedContext> context = std::make_shared<ScriptedContext>();
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
};

} // namespace

TEST_F(FingerprintServiceTest, TheContextsAnswerGivesTheAvailabilityAndTheTypeName)
{
    const auto service = makeService();
    struct Row {
        bool offers;
        BiometricContext::Answer answer;
        FingerprintAvailability availability;
        const char* typeName;
    };
    // One service serves all rows, which shows that the answer is asked for anew on each call. The
    // last row parts the two questions: with offers false the availability is GenericUnavailable
    // although the evaluation would pass, yet the type name is still "Touch ID".
    for (const Row& row : {Row{true, {true, std::nullopt}, FingerprintAvailability::Available, "Touch ID"},
                           Row{true, {false, -6}, FingerprintAvailability::NoHardwareSupport, "None"},
                           Row{true, {false, -7}, FingerprintAvailability::NoEnrolledFingerprints, "None"},
                           Row{true, {false, -1}, FingerprintAvailability::GenericUnavailable, "None"},
                           Row{true, {false, std::nullopt}, FingerprintAvailability::GenericUnavailable, "None"},
                           Row{false, {true, std::nullopt}, FingerprintAvailability::GenericUnavailable, "Touch ID"}}) {
        SCOPED_TRACE(::testing::Message() << row.offers << " " << row.answer.errorCode.value_or(0));
        context->offers = row.offers;
        context->canEvaluate = row.answer;
        EXPECT_EQ(service->getFingerprintAvailability(), row.availability);
        EXPECT_EQ(service->biometryTypeName(), row.typeName);
    }
    context->canEvaluate = {true, std::nullopt};
    // The evaluation passes and the type is still TouchID, so the missing type report alone must
    // turn the name into "None".
    context->reportsType = false;
    EXPECT_EQ(service->biometryTypeName(), "None");
    // Three is the highest raw availability that converts; 4 and -1 give an empty optional instead
    // of a default. For the read result the highest is 4.
    EXPECT_EQ(fingerprintAvailabilityFromRaw(3), FingerprintAvailability::GenericUnavailable);
    EXPECT_FALSE(fingerprintAvailabilityFromRaw(4));
    EXPECT_FALSE(fingerprintAvailabilityFromRaw(-1));
    EXPECT_EQ(fingerprintReadResultFromRaw(4), FingerprintReadResult::SystemError);
    EXPECT_FALSE(fingerprintReadResultFromRaw(5));
}

TEST_F(FingerprintServiceTest, APromptStartsWithTheMessageAndEndsInOneEventWithoutCredentials)
{
    const auto service = makeService();
    StreamRecord stream(*service);
    struct Row {
        BiometricContext::Answer answer;
        FingerprintReadResult result;
    };
    // The error code of a failed evaluation picks the result: -1 gives WrongFinger, -3 gives
    // Cancelled and -9 gives SystemError. The successful row comes last, so it also shows that
    // earlier failures leave the service usable.
    const std::vector<Row> rows{{{false, -1}, FingerprintReadResult::WrongFinger},
                                {{false, -3}, FingerprintReadResult::Cancelled},
                                {{false, -9}, FingerprintReadResult::SystemError},
                                {{true, std::nullopt}, FingerprintReadResult::Authenticated}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        context->evaluation = rows[i].answer;
        EXPECT_TRUE(service->authenticateFingerprint("Touch the sensor"));
        // Stream and service are shared by the rows, so row i has to bring the total to i + 1, and
        // its own event sits at index i. For the third row that means waiting for 3 results and
        // reading results()[2].
        ASSERT_TRUE(stream.waitForResults(i + 1));
        const FingerprintEvent event = stream.results()[i];
        EXPECT_EQ(event.result, rows[i].result);
        EXPECT_TRUE(event.stoppedReading);
        EXPECT_FALSE(event.username);
        EXPECT_FALSE(event.password);
    }
    // A start and its result are handled on different event threads.
    ASSERT_TRUE(StreamRecord::settle());
    EXPECT_EQ(stream.started(), std::vector<std::string>(rows.size(), "Touch the sensor"));
    EXPECT_EQ(context->reasons, std::vector<std::string>(rows.size(), "Touch the sensor"));
    EXPECT_TRUE(store->calls().empty()) << "a prompt leaves the store alone";

    // Without the system's policy nothing starts.
    context->offers = false;
    // A refusal is told by the return value alone. The counts below stay at four, so neither a
    // start event nor a result follows it.
    EXPECT_FALSE(service->authenticateFingerprint("Again"));
    ASSERT_TRUE(StreamRecord::settle());
    EXPECT_EQ(stream.started().size(), rows.size());
    EXPECT_EQ(stream.results().size(), rows.size());
}

TEST_F(FingerprintServiceTest, ACredentialsReadGivesTheStoresAnswerAndClearsAnUnparseableItem)
{
    const auto service = makeService();
    struct Row {
        std::int32_t status;
        std::optional<std::string> data;
        FingerprintReadResult result;
        std::optional<std::string> username;
        std::optional<std::string> password;
        std::optional<std::string> warning;
    };
    // Status 0 is not enough for Authenticated: the data must also parse to a JSON object. A field
    // that is missing or not a string is left empty without failing the read, as with the username
    // 7, where the password "pw" still arrives. "[1]" is valid JSON but no object, and its three
    // characters give "(count 3)"; absent data gives "(count nil)".
    const std::vector<Row> rows{
        {-25293, std::nullopt, FingerprintReadResult::WrongFinger, {}, {}, {}},
        {-128, std::nullopt, FingerprintReadResult::Cancelled, {}, {}, {}},
        {0, R"({"username": "kim", "password": "pw"})", FingerprintReadResult::Authenticated, "kim", "pw", {}},
        {0, R"({"username": "kim"})", FingerprintReadResult::Authenticated, "kim", {}, {}},
        {0, R"({"username": 7, "password": "pw"})", FingerprintReadResult::Authenticated, {}, "pw", {}},
        {0, "[1]", FingerprintReadResult::SystemError, {}, {}, "(count 3)"},
        {0, std::nullopt, FingerprintReadResult::SystemError, {}, {}, "(count nil)"},
        {-25300, std::nullopt, FingerprintReadResult::SystemError, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.status << " " << row.data.value_or("(no data)"));
        VelmorTest::HalvikLogCapture log;
        auto scripted = std::make_shared<ScriptedStore>();
        scripted->copy = {row.status, row.data};
        // The fixture's pointer is replaced before makeService() reads it, so each row gets a
        // store with an empty call list and a service that uses it.
        store = scripted;
        const auto reader = makeService();
        StreamRecord stream(*reader);
        EXPECT_TRUE(reader->authenticateFingerprintGetCredentials("Read your login"));
        ASSERT_TRUE(stream.waitForResults(1));
        // One result has arrived, but a second could still be queued. Draining the queues first
        // makes the exact sizes below meaningful, and the removal of a bad item has been recorded
        // by then too.
        ASSERT_TRUE(StreamRecord::settle());
        EXPECT_EQ(stream.started(), std::vector<std::string>{"Read your login"});
        ASSERT_EQ(stream.results().size(), 1u);
        const FingerprintEvent event = stream.results()[0];
        EXPECT_EQ(event.result, row.result);
        EXPECT_TRUE(event.stoppedReading);
        EXPECT_EQ(event.username, row.username);
        EXPECT_EQ(event.password, row.password);

        std::vector<std::string> calls{"copy Velmor Test FingerprintCredentials Read your login"};
        const auto warnings = log.matching("Clearing unparseable fingerprint credentials blob");
        if (row.warning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(endsWith(warnings[0].message, "Clearing unparseable fingerprint credentials blob " + *row.warning))
                << warnings[0].message;
            EXPECT_TRUE(warnings[0].message.starts_with("[authenticateFingerprintGetCredentials(message:):"));
            EXPECT_EQ(warnings[0].level, ErrorLevel::warn);
            // The removal is expected after the copy and just in the rows that warn. A cancelled
            // read or a wrong finger must leave the stored item where it is.
            calls.push_back("remove Velmor Test FingerprintCredentials");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        EXPECT_EQ(scripted->calls(), calls);
        if (row.status == -25300) {
            EXPECT_TRUE(log.lines().empty()) << "a missing item is not worth a line";
        }
    }
}

TEST_F(FingerprintServiceTest, PresenceHoldsOnlyForAnItemThatNeedsTheUserAndDeletionReportsWhatItDid)
{
    const auto service = makeService();
    // Of these statuses just -25308 counts as a stored item. Even 0, a probe that succeeds, gives
    // false, because an item that can be read without the user is not one this service relies on.
    for (const std::int32_t status : {-25308, -25300, 0, -34}) {
        store->probeStatus = status;
        EXPECT_EQ(service->hasStoredCredentials(), status == -25308) << status;
    }
    struct Row {
        std::int32_t status;
        bool deleted;
        bool warned;
    };
    // Deletion has three outcomes: 0 reports true, -25300 reports false in silence since there was
    // nothing to delete, and -34 reports false with one warning that carries the status.
    for (const Row& row : {Row{0, true, false}, Row{-25300, false, false}, Row{-34, false, true}}) {
        SCOPED_TRACE(row.status);
        VelmorTest::HalvikLogCapture log;
        store->removeStatus = row.status;
        EXPECT_EQ(service->deleteStoredCredentials(), row.deleted);
        const auto lines = log.lines();
        if (row.warned) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(endsWith(lines[0].message, "Unexpected error deleting fingerprint stored credentials keychain item: -34"))
                << lines[0].message;
            EXPECT_TRUE(lines[0].message.starts_with("[deleteStoredCredentials():"));
            EXPECT_EQ(lines[0].level, ErrorLevel::warn);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // The probes ran before the removals, so the first and last entries show that both operations
    // use the same service and account names.
    EXPECT_EQ(store->calls().front(), "probe Velmor Test FingerprintCredentials");
    EXPECT_EQ(store->calls().back(), "remove Velmor Test FingerprintCredentials");
}

TEST_F(FingerprintServiceTest, TheStoreOperationDoesNothingAndTheServiceNameFallsBackWithoutABundleName)
{
    const auto service = makeService();
    StreamRecord stream(*service);
    EXPECT_FALSE(service->authenticateFingerprintStoreCredentials("Store", "kim", "pw"));
    service->stopRequestingFingerprint();
    // Checking for empty streams straight away would prove little, since an event might still be
    // on its way. The queues are drained first.
    ASSERT_TRUE(StreamRecord::settle());
    EXPECT_TRUE(stream.started().empty());
    EXPECT_TRUE(stream.results().empty());
    EXPECT_TRUE(store->calls().empty());
    EXPECT_EQ(service->APP_NAME, "Velmor Test");
    EXPECT_EQ(service->KEY_NAME, "FingerprintCredentials");
    EXPECT_EQ(service->FIELD_USERNAME, "username");
    EXPECT_EQ(service->FIELD_PASSWORD, "password");
    EXPECT_EQ(service->jsonService, json);

    // The name comes from CFBundleName when that is a string. A file without it, whatever other
    // keys it has, and one where it is the number 3 both give "VELMOR".
    EXPECT_EQ(makeService(R"({"KeyStorageServiceName": "x"})")->APP_NAME, "VELMOR");
    EXPECT_EQ(makeService(R"({"CFBundleName": 3})")->APP_NAME, "VELMOR");

    // The dispatchers may be replaced.
    auto replacement = std::make_shared<FingerprintEventDispatcher>();
    // The stream record keeps its own subscription pointers, so it can still unsubscribe after the
    // service has been given another dispatcher.
    service->setFingerprintReadResult(replacement);
    EXPECT_EQ(service->fingerprintReadResult(), replacement);
}

TEST(LocalAuthenticationService, OffersNoCheckAndRefusesBothBeforeTheyAreReturned)
{
    LocalAuthenticationServiceIOS service;
    EXPECT_FALSE(service.deviceHasPinId());
    EXPECT_FALSE(service.deviceHasBioId());
    EXPECT_FALSE(service.deviceHasBioOrPinId());
    for (const auto& promise : {service.authenticateUsingBioId("Bio"), service.authenticateUsingBioOrPinId("Pin")}) {
        // Nothing is waited for: the promise must already be rejected when the call returns, so a
        // caller can look at it at once.
        ASSERT_TRUE(promise->rejected());
        try {
            // The error is held as an exception pointer, and rethrowing it is how its type and
            // message can be examined.
            std::rethrow_exception(promise->error());
        } catch (const PromiseError& error) {
            EXPECT_EQ(error.Message(), "Not supported on OSX");
        } catch (...) {
            ADD_FAILURE() << "not a PromiseError";
        }
    }
}

namespace {

// Counts the keyring items whose "service" attribute has this value, whoever stored them. A failed
// search is reported as a test failure, so the 0 it then returns cannot pass for an empty keyring.
int itemsOf(const std::string& service)
{
    // Zeroing the whole schema matters: libsecret reads the attribute list up to the first entry
    // without a name.
    SecretSchema any{};
    any.name = "any";
    // Items normally match only under their own schema name. With this flag the made-up name "any"
    // is ignored and the attribute alone decides.
    any.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    any.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the search would stop at the first match and the count could not
    // exceed 1. The closing nullptr ends the variable list of attribute pairs.
    GList* items = secret_password_search_sync(&any, SECRET_SEARCH_ALL, nullptr, &error, "service", service.c_str(),
                                               nullptr);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    const int count = static_cast<int>(g_list_length(items));
    // The caller owns both the list and a reference to each item in it, so the two are released
    // together.
    g_list_free_full(items, g_object_unref);
    return count;
}

} // namespace

TEST(FingerprintServiceLinux, ReportsBiometricsUnavailableAndNeverTouchesTheKeyring)
{
    VelmorTest::PrivateKeyringSession session;
    // A machine where no private keyring can be started skips the test instead of failing it.
    if (!session.unavailableReason().empty()) {
        GTEST_SKIP() << "No keyring for this test: " << session.unavailableReason();
    }
    VelmorTest::useShippedResources();
    VelmorTest::HalvikLogCapture log;
    auto filesystem = std::make_shared<FilesystemIOS>();
    const auto service = std::make_shared<FingerprintServiceIOS>(std::make_shared<JsonIOS>(filesystem));
    EXPECT_EQ(service->APP_NAME, "VelmorDocs");
    // The count is taken under the very name the service would store with, so an item it left
    // behind would show up in the second count.
    const int before = itemsOf(service->APP_NAME);

    StreamRecord stream(*service);
    EXPECT_EQ(service->getFingerprintAvailability(), FingerprintAvailability::GenericUnavailable);
    EXPECT_EQ(service->biometryTypeName(), "None");
    // The two reads refuse differently. A plain prompt returns false and sends no event, while a
    // credentials read returns true, sends its start and then ends in one SystemError. That is why
    // one start and one result are expected.
    EXPECT_FALSE(service->authenticateFingerprint("Touch the sensor"));
    EXPECT_TRUE(service->authenticateFingerprintGetCredentials("Read your login"));
    ASSERT_TRUE(stream.waitForResults(1));
    ASSERT_TRUE(StreamRecord::settle());
    EXPECT_EQ(stream.started(), std::vector<std::string>{"Read your login"});
    ASSERT_EQ(stream.results().size(), 1u);
    EXPECT_EQ(stream.results()[0].result, FingerprintReadResult::SystemError);
    EXPECT_TRUE(stream.results()[0].stoppedReading);
    EXPECT_FALSE(service->hasStoredCredentials());
    EXPECT_FALSE(service->deleteStoredCredentials());
    EXPECT_FALSE(service->authenticateFingerprintStoreCredentials("Store", "kim", "pw"));
    EXPECT_EQ(itemsOf(service->APP_NAME), before);
    EXPECT_EQ(before, 0);
    EXPECT_TRUE(log.lines().empty());
}
