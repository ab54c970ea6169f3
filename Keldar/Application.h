#pragma once
// Application: the process-wide root of the core. There is exactly one, of
// the platform's subclass, reached through getApp(); it lives until the
// process ends and is never destroyed while it runs.
//
// Made empty (no component, no file read); init, on the main thread, makes
// the device-wide components (application queues, stored credentials, key
// list, local document store, open-in controller, workflow state,
// preferences) and loads the client configuration and the preferences;
// doStartup sets up logging, starts the workflow and the heartbeat. A login
// makes the current Server; a wipe erases the device's data; shutdown
// flushes and stops the workflow, the work queue, the log files and location
// tracking, in that order.
//
// Threads: the components sit in AtomicPtr slots, so any thread may read
// them and gets its own reference; the flags are plain booleans written on
// the main thread. init, doStartup and login run on the main thread; the
// heartbeat runs on the worker pool.

#include "Keldar/Interface/Dialogs.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/Component.h"
#include "Ostrum/Event.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/Task/DispatchType.h"
#include "Ostrum/Time.h"

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <mutex>
#include <string>

class ApplicationQueues;
class ApplicationState;
class ClientConfig;
class DataStore;
class DeviceInfo;
class DocumentAnnotationManager;
class Geolocation;
class KeyList;
class LocalDataStore;
class OpenInController;
class Scheduler;
class Server;
class ServerAddress;
class ServerConfig;
class ServerPreferences;
class StoredCredentials;
class SyncController;
class UserPreferences;

// The answer of Application::maybeLoginWithStoredCredentials.
class AutomaticLoginResult {
public:
    // The user has to type credentials: the login screen focuses its input.
    bool isShouldFocusInputField() const { return shouldFocusInputField_; }
    void setShouldFocusInputField(bool value) { shouldFocusInputField_ = value; }
    // A login with the stored credentials has started.
    bool isAttemptingLoginNow() const { return attemptingLoginNow_; }
    void setAttemptingLoginNow(bool value) { attemptingLoginNow_ = value; }

private:
    bool shouldFocusInputField_ = false;
    bool attemptingLoginNow_ = false;
};

using AutomaticLoginResultPtr = boost::shared_ptr<AutomaticLoginResult>;

class Application : private boost::noncopyable, public Zyr::Component {
public:
    class ApplicationException : public virtual Zyr::ExceptionBase {};
    // A component that init makes was asked for before init made it.
    class NotInitialized : public ApplicationException {};

    // The scheme of server-configuration links, and what replaces it before
    // the address is parsed.
    static inline const std::string SERVER_CONFIG_SCHEME = "kvq://";
    static inline const std::string SERVER_URL_SCHEME = "https://";

    // The singleton, made on first use; defined by the platform layer (and
    // by the test support of each test program).
    static Application& sharedInstance();
    // The singleton in a shared pointer that never deletes it.
    static boost::shared_ptr<Application> getSharedPtr();

    // --- The virtual operations, in the platform's order.

    // Makes the device-wide components and loads the configuration and the
    // preferences. No guard: a second call makes everything again. An
    // exception before the preferences are loaded leaves the object not
    // initialised and reaches the caller.
    void init() override;
    // Stops a started core: flushes, stops the workflow, marks the work queue
    // shut down, writes and closes the log files (joining their thread) and
    // stops location tracking; then the core is neither started nor usable
    // again. Not started: logs and does nothing. An exception reaches the
    // caller and leaves the core started. Main thread. The data store is
    // not shut down here (Server::shutdownDatastore, before this).
    void shutdown() override;
    ~Application() override;
    // Clears the caches of the current data store's node index and node data;
    // nothing before a login.
    virtual void minimiseMemory();
    virtual std::string getName() const = 0;
    virtual bool shouldSkipDemoOrManualConfig() const;
    // Feeds a logout to the workflow (dropping a pending server switch).
    virtual void logout();
    virtual void setIdleTimerEnabled(bool enabled) = 0;
    virtual void setNetworkActivityIndicatorVisible(bool visible) = 0;
    virtual boost::shared_ptr<ServerConfig> getDemoConfig() const = 0;
    virtual boost::shared_ptr<ServerConfig> getDefaultConfig() const = 0;
    // Erases the device's data: every server's stored credentials, the data
    // folders, with removeConfiguration the configuration too, and the keys;
    // then ends the process with status 0 (exit) or saves the emptied client
    // configuration, and with logOut feeds a logout to the workflow. Each of
    // its three steps catches and logs its own failure and the wipe goes on.
    // Runs on the caller's thread.
    virtual void wipeDevice(bool removeConfiguration, bool exit, bool logOut);
    virtual void setupForTesting();
    virtual bool isUnitTesting();
    virtual void installCrashHandler();
    virtual void sendCrashReports();
    // Starts the log files under the documents folder and lowers the
    // thresholds of the start-up channels to DEBUG.
    virtual void setupLogging();
    // Commits the current data store's node index (nothing without one);
    // timed, with two DEBUG lines.
    virtual void flush();
    // Records the start time.
    virtual void startup();
    virtual void didBecomeForeground();
    virtual void didLoseForeground();
    // Shuts the current server down (unless it already is) and stores the
    // new one, which may be empty.
    virtual void setCurrentServer(const boost::shared_ptr<Server>& server);
    virtual void run_loop(int argc, char** argv) = 0;

    // --- Start-up.

    // Runs the platform's run loop; returns when it ends.
    void main(int argc, char** argv);
    // Sets up logging, runs init when it has not run, starts the workflow in
    // its login state (feeding it the launch at once) and the heartbeat. A
    // second call logs and does nothing.
    void doStartup();
    bool isStarted() const { return started_; }
    // The saved client configuration, or a new empty one that is saved at
    // once; true when a saved one was loaded.
    bool loadSavedConfig();
    // One beat of the heartbeat: while a data store is available and the
    // application never lost the foreground, stamps the current server's
    // login state as backgrounded now; then schedules the next beat in 10
    // seconds, whatever happened. It never stops.
    void updateBackgroundTime();
    // The scheduler of the heartbeat: the shared one unless a test gives its
    // own before doStartup.
    void setScheduler(Scheduler& scheduler);

    // --- Foreground and background (offered to the bridge library; nothing
    // in the desktop program calls them, so there the flags stay false).

    // Stamps the current server's login state as backgrounded, then pauses
    // the work, flushes and starts a new log file; the flags are set only
    // when all of that succeeded. A failure is logged, never thrown.
    void processDidLoseForeground();
    // Resumes the work, stamps the login state as foregrounded and feeds the
    // workflow (logging out after a background time over the policy's
    // limit, with a data store); clears the backgrounded flag. Throws what
    // its steps throw.
    void processDidBecomeForeground();
    // Suspends the main worker queue and pauses the worker threads.
    void pauseWork();
    bool isBackgrounded() const { return backgrounded_; }
    // True once the application has lost the foreground; never cleared.
    bool getHasBeenBackgrounded() const { return hasBeenBackgrounded_; }

    // --- Components.

    boost::shared_ptr<ApplicationState> getState() const;
    // Never empty: an empty configuration is made and kept (not saved) when
    // none is held.
    boost::shared_ptr<ClientConfig> getClientConfig();
    boost::shared_ptr<ServerConfig> getCurrentServerConfig();
    bool hasCurrentServerConfig();
    // NotInitialized before init made them.
    boost::shared_ptr<KeyList> getKeyList();
    boost::shared_ptr<LocalDataStore> getLocalDataStore();
    boost::shared_ptr<DocumentAnnotationManager> getLocalDocumentAnnotationManager();
    boost::shared_ptr<OpenInController> getOpenInController();
    // Empty before init.
    boost::shared_ptr<UserPreferences> getUserPreferences() const;
    boost::shared_ptr<ServerPreferences> getServerPreferences() const;
    boost::shared_ptr<ApplicationQueues> getApplicationQueues() const;
    // The platform singletons, in shared pointers that never delete them.
    boost::shared_ptr<DeviceInfo> getDeviceInfo() const;
    boost::shared_ptr<Geolocation> getGeolocation() const;

    // --- Events and dialogs.

    // Raises the event on the shared event bus with that dispatch type; any
    // thread.
    void raiseEvent(const EventPtr& event, DispatchType type);
    // Hands the event to the workflow (ApplicationState::processEvent), which
    // queues it into its machine and then raises it.
    virtual void processEvent(const EventPtr& event);
    // Raises a dialog request and waits for the user's answer: on the UI
    // thread by turning the UI loop until it exists (no time limit),
    // elsewhere by blocking. Never call it from a thread the user interface
    // needs to answer.
    Dialogs::DialogResult showDialog(bool modal, const std::string& text, const std::string& caption,
                                     Dialogs::DialogButtons buttons, Dialogs::DialogStyle style);
    // Raises a modal error dialog with one OK button and returns at once.
    void showDialogErrorMessage(const std::string& caption, const std::string& text);

    // --- Login, logout and the current server.

    // Starts a login attempt: the configuration for the address (the current
    // one without an address) and the credentials (forced values first) are
    // chosen before anything changes; none, or an empty user name, answers
    // false and changes nothing. A login to another address while a server
    // is configured keeps that configuration and its data and holds the new
    // one as a pending switch, completed by completeServerSwitch when the
    // server accepts the login. The attempt's session becomes current, the
    // device status is checked and the attempt is raised and fed to the
    // workflow. Main thread.
    bool login(const std::string& username, const std::string& password,
               const boost::shared_ptr<ServerAddress>& address);
    // Logs in with the stored credentials, asks for the fingerprint, or
    // tells the login screen to focus its input, as the current server's
    // login state decides.
    AutomaticLoginResultPtr maybeLoginWithStoredCredentials();
    // Called by the token controller first thing on a successful login
    // reply: when the server is the pending switch to another address, its
    // configuration becomes current now, with the wipe of the old server's
    // data; otherwise nothing happens.
    virtual void completeServerSwitch(const boost::shared_ptr<Server>& server);
    // The current server; empty before the first login.
    boost::shared_ptr<Server> getServer() const;
    // The current server's data store, or empty.
    virtual boost::shared_ptr<DataStore> getDataStore() const;
    boost::shared_ptr<SyncController> getSyncController();
    bool isLoggingIn() const;
    bool isOnline() const;
    bool isAuthenticated() const;
    bool isDataStoreAvailable() const;
    // Empty before init.
    virtual boost::shared_ptr<StoredCredentials> getStoredCredentials();
    // Replaces the store; not while another thread reads it.
    void setStoredCredentials(const boost::shared_ptr<StoredCredentials>& storedCredentials);

    // --- Links.

    // A "kvq://" link, after the user agreed, logs out and makes the named
    // server current (wiping the previous server's data when it changes);
    // anything else is offered to the link-document parsers once logged in
    // and raised as AppEvents::OpenUrlIntoApp at once. False only for an
    // empty URL. The source is only logged.
    bool handleOpenUrl(const std::string& url, const std::string& source);

protected:
    Application();

    // For a test subclass that stands in for parts of the object.
    void storeKeyList(const boost::shared_ptr<KeyList>& keyList);
    void storeLocalDataStore(const boost::shared_ptr<LocalDataStore>& localDataStore);
    void storeLocalDocumentAnnotationManager(const boost::shared_ptr<DocumentAnnotationManager>& manager);
    void storeClientConfig(const boost::shared_ptr<ClientConfig>& clientConfig);
    void storeServer(const boost::shared_ptr<Server>& server);

private:
    // The pending server switch, taken or dropped.
    boost::shared_ptr<Server> takePendingSwitch();
    Scheduler& scheduler();

    boost::shared_ptr<StoredCredentials> storedCredentials_;
    bool started_ = false;
    bool initialised_ = false;
    mutable Zyr::AtomicPtr<ClientConfig> clientConfig_;
    Zyr::AtomicPtr<KeyList> keyList_;
    Zyr::AtomicPtr<LocalDataStore> localDataStore_;
    Zyr::AtomicPtr<DocumentAnnotationManager> localAnnotationManager_;
    Zyr::AtomicPtr<OpenInController> openInController_;
    Zyr::AtomicPtr<ApplicationState> state_;
    Time::SteadyTimePoint startTime_{};
    // Atomic, as other threads read them (the session, the sync controller).
    std::atomic<bool> backgrounded_{false};
    std::atomic<bool> hasBeenBackgrounded_{false};
    Zyr::AtomicPtr<Server> currentServer_;
    Zyr::AtomicPtr<UserPreferences> userPreferences_;
    Zyr::AtomicPtr<ServerPreferences> serverPreferences_;
    Zyr::AtomicPtr<ApplicationQueues> applicationQueues_;
    bool unitTesting_ = false;

    // A login's session to another address, waiting for the server to
    // accept it before its configuration becomes current.
    std::mutex pendingSwitchMutex_;
    boost::shared_ptr<Server> pendingSwitch_;
    std::atomic<Scheduler*> scheduler_{nullptr};
};

using ApplicationPtr = boost::shared_ptr<Application>;

Application* getApp();
