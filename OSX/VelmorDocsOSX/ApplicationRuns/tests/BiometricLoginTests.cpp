// The bridge's answers to the core's biometric login requests, over the
// application as the program runs it, logged in to the loopback server
// whose security policy allows biometric login: with a scripted
// fingerprint service in the platform services, the requests, the read's
// progress and result as the core hears them, the offer after a login and
// the deletion after a failed one; with the Linux service, the refusal.

#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Platform/FingerprintService.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/LocalisedString.h"
#include "TestSupport/AtOnce.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace VelmorTest;

// Separate from the base fixture's ids 64001 to 64003, because the bus keeps one callable per id
// and each fixture unsubscribes by id in its own destructor.
constexpr HandlerId kBiometricEventsId = 64101;

// A fingerprint service that records what it is asked and answers as told.
class ScriptedFingerprintService : public Halvik::FingerprintService, public WorkflowCallRecorder {
public:
    // Both getters hand out the same dispatcher objects that the test holds, so dispatching on
    // `started` or `results` reaches whoever subscribed through them.
    std::shared_ptr<Halvik::FingerprintReadStartedDispatcher> fingerprintReadStarted() const override { return started; }
    std::shared_ptr<Halvik::FingerprintEventDispatcher> fingerprintReadResult() const override { return results; }
    // Read afresh on each call, so a test can change the hardware's state between steps; atomic
    // because the question may come from a thread other than the test's.
    Halvik::FingerprintAvailability getFingerprintAvailability() override { return availability.load(); }
    // Each request method records under its own first word, so an exact comparison of texts() also
    // shows which method was called.
    bool authenticateFingerprint(const std::string& message) override
    {
        record("prompt " + message);
        return false;
    }
    // True says the read has begun. Nothing is dispatched from here: the test sends the progress
    // and the result itself, when it wants them.
    bool authenticateFingerprintGetCredentials(const std::string& message) override
    {
        record("read " + message);
        return true;
    }
    // False reports that nothing was stored, which the test of the Yes answer relies on to find
    // biometric login left off. The line holds message, user name and password, so what was
    // offered for storing can be checked.
    bool authenticateFingerprintStoreCredentials(const std::string& message, const std::string& username,
                                                 const std::string& password) override
    {
        record("store " + message + " " + username + " " + password);
        return false;
    }
    bool hasStoredCredentials() override { return storedCredentials.load(); }
    // Records the request and leaves `storedCredentials` as it is, so hasStoredCredentials() gives
    // the same answer afterwards.
    bool deleteStoredCredentials() override
    {
        record("delete");
        return true;
    }
    // Left out of the record, so that a stop does not upset the tests' exact comparisons of
    // texts().
    void stopRequestingFingerprint() override {}
    std::string biometryTypeName() override { return "Touch ID"; }

    const std::shared_ptr<Halvik::FingerprintReadStartedDispatcher> started
        = std::make_shared<Halvik::FingerprintReadStartedDispatcher>();
    const std::shared_ptr<Halvik::FingerprintEventDispatcher> results = std::make_shared<Halvik::FingerprintEventDispatcher>();
    std::atomic<Halvik::FingerprintAvailability> availability{Halvik::FingerprintAvailability::Available};
    std::atomic<bool> storedCredentials{true};
};

// Halvik's own platform services, with the scripted fingerprint service
// in place of the platform's when one is given.
class FingerprintPlatformFactory : public Halvik::PlatformFactory {
public:
    // A null service is allowed and leaves the platform's own fingerprint service in place.
    explicit FingerprintPlatformFactory(std::shared_ptr<Halvik::FingerprintService> service) : service_(std::move(service)) {}

    std::shared_ptr<Halvik::PlatformServices> makePlatformServices(
        std::shared_ptr<Halvik::PlatformPreferences> preferences) override
    {
        // The real factory builds the full set and just the fingerprint service is swapped, so the
        // application otherwise runs on the services it would normally have.
        auto services = real().makePlatformServices(std::move(preferences));
        if (service_) {
            services->setFingerprintService(service_);
        }
        return services;
    }
    std::shared_ptr<Halvik::WorkQueue> makeWorkQueue(const std::string& name, int threadCount) override
    {
        return real().makeWorkQueue(name, threadCount);
    }
    std::shared_ptr<Halvik::WorkQueue> makeMainWorkQueue() override { return real().makeMainWorkQueue(); }
    Halvik::BytesFactoryPtr bytesFactory() const override { return real().bytesFactory(); }
    void setBytesFactory(Halvik::BytesFactoryPtr factory) override { real().setBytesFactory(std::move(factory)); }

private:
    static Halvik::PlatformFactory& real() { return Halvik::Platform::Factory(); }
    const std::shared_ptr<Halvik::FingerprintService> service_;
};

// The biometric events the core hears, and the dialogs it is asked for.
struct HeardEvents {
    // Guards both lists: events can be delivered on other threads while the test thread reads.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<boost::shared_ptr<Dialogs::ShowDialogEvent>> dialogs;
};

class BiometricLoginTest : public ApplicationLoginTest {
protected:
    // Runs before the base destructor, which quits the application, so the events of that shutdown
    // are no longer recorded here.
    ~BiometricLoginTest() override
    {
        EventBus::sharedInstance().unsubscribe(kBiometricEventsId);
        // The alert manager is shared by the process, so an answer that no dialog used, as when a
        // test stops early, is taken back.
        Pontrel::AlertManager::instance()->dismissNextWithButton.reset();
        // The services were given a raw pointer to `factory_`, which is destroyed right after this
        // body, so the pointer has to be cleared first.
        Pontrel::ApplicationServices::setPlatformFactory(nullptr);
    }

    // As the program starts, the bridge first, with the given service.
    void load(std::shared_ptr<Halvik::FingerprintService> service)
    {
        // Kept in a member because setPlatformFactory takes a plain pointer; it is set before
        // InteropInit::load so that it is already in place for whatever the load makes.
        factory_ = std::make_unique<FingerprintPlatformFactory>(std::move(service));
        Pontrel::ApplicationServices::setPlatformFactory(factory_.get());
        Pontrel::InteropInit::load();
        // One handler for every class: a handler id keeps one callable.
        const EventHandler handler = [heard = heard_](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(heard->mutex);
            // Dialog events are kept whole, so a test can check their caption, text and buttons;
            // the three login events become lines of text that can be compared in order.
            if (const auto dialog = boost::dynamic_pointer_cast<Dialogs::ShowDialogEvent>(event)) {
                heard->dialogs.push_back(dialog);
            } else if (boost::dynamic_pointer_cast<LoginStatus::CannotReadFingerprint>(event)) {
                heard->lines.push_back("cannot read");
            } else if (const auto started = boost::dynamic_pointer_cast<LoginStatus::StartedFingerprintRead>(event)) {
                heard->lines.push_back("started " + started->getDisplayMessage());
            } else if (const auto read = boost::dynamic_pointer_cast<LoginStatus::FingerprintRead>(event)) {
                // The fields are authenticated, user name, password, finished reading, result
                // number and credentials retrieved. A wrong finger that ended the read gives "read
                // 0 '' '' 1 1 0".
                heard->lines.push_back("read " + std::to_string(read->getIsAuthenticated()) + " '" + read->getUsername()
                                       + "' '" + read->getPassword() + "' " + std::to_string(read->getFinishedReading())
                                       + " " + std::to_string(read->getReadResultEnum()) + " "
                                       + std::to_string(read->getDidRetrieveCredentials()));
            }
        };
        for (const std::type_info* type :
             {&typeid(Dialogs::ShowDialogEvent), &typeid(LoginStatus::CannotReadFingerprint),
              &typeid(LoginStatus::StartedFingerprintRead), &typeid(LoginStatus::FingerprintRead)}) {
            EventBus::sharedInstance().subscribe(handler, kBiometricEventsId, *type);
        }
    }

    // Logs in to a server whose policy allows biometric login.
    void logIn()
    {
        // Set before the login, so that the policy the client receives with it already allows
        // biometric login. load() has to have run by now, since the next step starts the
        // application.
        policies.setMember("allowFingerprintLogin", "true");
        ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return Pontrel::ApplicationServices::instance()->isOnline(); },
                                      std::chrono::seconds(30)));
        // Checks the client's own copy of the policy, so that a refusal seen later in a test
        // cannot come from the policy.
        const auto config = getApp()->getClientConfig()->getCurrentServerConfig();
        ASSERT_TRUE(config && config->getSecurityPolicy());
        ASSERT_TRUE(config->getSecurityPolicy()->getAllowFingerprintLogin());
        // Lets work queued by the login finish, so that it does not add lines or dialogs to what
        // the test counts next.
        settle();
    }

    // The scripted service reports no hardware while the login's own
    // success is delivered, so it makes no offer; the preferences are then
    // read again from their file, as on a run after the first (a fresh
    // install is never asked).
    void logInWithoutHardware()
    {
        // Has to be set before load() and logIn(), as the offer is decided while the login's
        // success is handled.
        service->availability = Halvik::FingerprintAvailability::NoHardwareSupport;
        ASSERT_NO_FATAL_FAILURE(load(service));
        ASSERT_NO_FATAL_FAILURE(logIn());
        // Gives the tests a baseline of no dialogs: the one they count later comes from the
        // success events they raise themselves.
        ASSERT_TRUE(dialogs().empty());
        getApp()->getUserPreferences()->load(false);
        ASSERT_TRUE(getApp()->getUserPreferences()->shouldPromptToConfigureFingerprint());
    }

    // Used before checking that something did not happen, or happened just once, where there is no
    // condition to wait for.
    static void settle() { drainNamedQueues(std::chrono::seconds(30)); }

    std::vector<std::string> heard() const
    {
        // Returns a copy made under the lock, so the caller can compare it while events still
        // arrive.
        std::lock_guard<std::mutex> lock(heard_->mutex);
        return heard_->lines;
    }
    std::vector<boost::shared_ptr<Dialogs::ShowDialogEvent>> dialogs() const
    {
        std::lock_guard<std::mutex> lock(heard_->mutex);
        return heard_->dialogs;
    }
    bool waitToHear(std::size_t count)
    {
        // The count is of lines since load(), not of new ones, so successive waits in a test ask
        // for 1, 2, 3 and so on. The main loop is turned meanwhile because the test thread is the
        // UI thread.
        return pumpMainLoopUntil([&] { return heard().size() >= count; }, std::chrono::seconds(30));
    }

    static void askForBiometricLogin(const std::string& message)
    {
        // The answer comes later, as a call to the service or as an event, so callers wait for one
        // of these.
        EventBus::raiseEvent(boost::make_shared<LoginStatus::AttemptFingerprintAuth>(message, false));
    }

    // The preferences as the next run reads them from disk.
    static boost::shared_ptr<UserPreferences> preferencesOnDisk()
    {
        // A new object on each call, so it shows what was saved to the file and not what the
        // application's own preferences hold in memory.
        auto preferences = boost::make_shared<UserPreferences>();
        preferences->load(false);
        return preferences;
    }

    const std::shared_ptr<ScriptedFingerprintService> service = std::make_shared<ScriptedFingerprintService>();

private:
    std::unique_ptr<FingerprintPlatformFactory> factory_;
    // Shared with the handler, which holds its own reference, so a delivery still running after
    // the unsubscribe does not write to a destroyed fixture.
    const std::shared_ptr<HeardEvents> heard_ = std::make_shared<HeardEvents>();
};

} // namespace

TEST_F(BiometricLoginTest, ARequestStartsTheReadWhoseProgressAndResultReachTheCoreOrIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(logInWithoutHardware());
    // The hardware and the user's setting are the conditions still open after
    // logInWithoutHardware(); the policy and the session are already in place.
    service->availability = Halvik::FingerprintAvailability::Available;
    getApp()->getUserPreferences()->setFingerprintLoginEnabled(true);

    askForBiometricLogin("Use your finger");
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !service->texts().empty(); }, std::chrono::seconds(30)));
    // The word "read" shows that the call asking for credentials was used, not the plain prompt.
    EXPECT_EQ(service->texts(), std::vector<std::string>{"read Use your finger"});

    auto started = std::make_shared<Halvik::FingerprintReadStartedEvent>();
    started->displayMessage = "Use your finger";
    service->started->dispatch(started);
    ASSERT_TRUE(waitToHear(1));
    // Each event is waited for before the next is dispatched, which fixes the order of the lines
    // compared below.
    auto wrong = std::make_shared<Halvik::FingerprintEvent>();
    wrong->result = Halvik::FingerprintReadResult::WrongFinger;
    wrong->stoppedReading = true;
    service->results->dispatch(wrong);
    ASSERT_TRUE(waitToHear(2));
    auto read = std::make_shared<Halvik::FingerprintEvent>();
    read->result = Halvik::FingerprintReadResult::Authenticated;
    read->stoppedReading = true;
    // The password stays empty, yet the line expected for this event, "read 1 'kim' '' 1 0 1",
    // ends in 1 for credentials retrieved.
    read->username = "kim";
    service->results->dispatch(read);
    ASSERT_TRUE(waitToHear(3));
    EXPECT_EQ(heard(), (std::vector<std::string>{"started Use your finger", "read 0 '' '' 1 1 0", "read 1 'kim' '' 1 0 1"}));

    // Any condition false refuses the request without asking the service.
    getApp()->getUserPreferences()->setFingerprintLoginEnabled(false);
    askForBiometricLogin("Use your finger");
    // The fourth line is the refusal, after one "started" and two "read" lines.
    ASSERT_TRUE(waitToHear(4));
    settle();
    EXPECT_EQ(heard().back(), "cannot read");
    // Still the single read from the first request; the settle above gives a wrongly made second
    // call time to show.
    EXPECT_EQ(service->texts().size(), 1u);
}

TEST_F(BiometricLoginTest, YesToTheOfferStoresTheLoginsCredentialsOnceAndLeavesBiometricLoginOffWhenNothingWasStored)
{
    ASSERT_NO_FATAL_FAILURE(logInWithoutHardware());
    // Hardware without an enrolled finger may be configured.
    service->availability = Halvik::FingerprintAvailability::NoEnrolledFingerprints;
    Pontrel::AlertManager::instance()->dismissNextWithButton = Pontrel::AlertManagerOSX::firstButtonResponse;
    // Two successes are raised together to check that they lead to one offer and one store. They
    // carry null, so the name and password expected below are those of the earlier real login.
    runAtOnce(2, [] { EventBus::raiseEvent(boost::make_shared<LoginStatus::LoginSuccess>(nullptr)); });
    // The answer is handled on the login's event thread, which saves the
    // preferences once after the store call returns: wait for that save.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return service->texts().size() >= 2 && preferencesOnDisk()->hasFingerprintLoginEnabledSetting(); },
        std::chrono::seconds(30)));
    settle();

    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0]->getCaption(), LocalisedString::application_fingerprintStorePrompt_iOS());
    EXPECT_EQ(dialogs()[0]->getText(), LocalisedString::application_fingerprintLoginTitle_iOS());
    EXPECT_EQ(dialogs()[0]->getButtons(), Dialogs::DialogButtons::YesNo);
    // The old credentials are deleted before the new ones are stored, and the exact list also
    // rules out a second store.
    EXPECT_EQ(service->texts(), (std::vector<std::string>{"delete", "store "
                                                                    + LocalisedString::application_storeFingerprintCredentials()
                                                                    + " " + kEditor + " " + kEditorPassword}));
    const auto onDisk = preferencesOnDisk();
    // A saved "off" differs from no setting at all: the setting has to exist on disk and be false,
    // because the store call returned false.
    EXPECT_TRUE(onDisk->hasFingerprintLoginEnabledSetting());
    EXPECT_FALSE(onDisk->isFingerprintLoginEnabled()) << "the service stored nothing";
    EXPECT_FALSE(getApp()->getUserPreferences()->isFingerprintLoginEnabled());
}

TEST_F(BiometricLoginTest, NoToTheOfferSavesBiometricLoginOffAndEveryFailedLoginDeletesTheCredentials)
{
    ASSERT_NO_FATAL_FAILURE(logInWithoutHardware());
    service->availability = Halvik::FingerprintAvailability::Available;
    // The offer has Yes and No buttons, so the response after the first one is No.
    Pontrel::AlertManager::instance()->dismissNextWithButton = Pontrel::AlertManagerOSX::firstButtonResponse + 1;
    EventBus::raiseEvent(boost::make_shared<LoginStatus::LoginSuccess>(nullptr));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return preferencesOnDisk()->hasFingerprintLoginEnabledSetting(); },
                                  std::chrono::seconds(30)));
    settle();
    EXPECT_EQ(dialogs().size(), 1u);
    EXPECT_FALSE(preferencesOnDisk()->isFingerprintLoginEnabled());
    EXPECT_TRUE(service->texts().empty()) << "neither stored nor deleted";

    // Biometric login was just saved as off and nothing was stored in this run, yet the failed
    // login still asks for the deletion.
    EventBus::raiseEvent(boost::make_shared<LoginStatus::LoginFailure>(LoginStatus::LoginFailure::AUTHENTICATION_FAILED, "x"));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !service->texts().empty(); }, std::chrono::seconds(30)));
    settle();
    EXPECT_EQ(service->texts(), std::vector<std::string>{"delete"});
}

TEST_F(BiometricLoginTest, WithTheLinuxServiceARequestIsRefusedAndNoOfferIsMade)
{
    ASSERT_NO_FATAL_FAILURE(load(nullptr));
    ASSERT_NO_FATAL_FAILURE(logIn());
    // With the policy and the user's setting both allowing it, the refusal has to come from what
    // the platform's own service reports.
    getApp()->getUserPreferences()->setFingerprintLoginEnabled(true);
    askForBiometricLogin("Use your finger");
    ASSERT_TRUE(waitToHear(1));
    settle();
    EXPECT_EQ(heard(), std::vector<std::string>{"cannot read"});
    // Covers the real login in logIn() as well, since the handler was subscribed in load(), before
    // that login.
    EXPECT_TRUE(dialogs().empty());
}
