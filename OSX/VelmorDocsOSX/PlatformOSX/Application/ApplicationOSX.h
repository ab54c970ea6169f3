#pragma once
// ApplicationOSX: this platform's Application, the object behind
// Application::sharedInstance in the program. The program is headless so
// far: the run loop is the main run loop, the bridge's alert manager
// declines dialog requests (the program loads the bridge first), there is
// no idle timer or activity indicator, and a logout is the core's after the
// desktop interface's hook, when one is installed. The default
// server configuration comes from "Server.plist" among the resources.
//
// Threads: run_loop, quit and everything the loop runs happen on the main
// thread. getDefaultConfig keeps its answer in a plain process-wide cache:
// calls must not overlap (its one caller is the login workflow).

#include "Keldar/Application.h"

#include <exception>
#include <functional>
#include <string>

class ApplicationOSX : public Application {
public:
    // The settings file of the default server: CONF_FILE_NAME "."
    // CONF_FILE_TYPE in the resource folder.
    static inline const std::string CONF_FILE_NAME = "Server";
    static inline const std::string CONF_FILE_TYPE = "plist";

    ApplicationOSX();
    ~ApplicationOSX() override;

    // A started application first ends the HTTP transfers (each closes with
    // its failure), then stops as the core does.
    void shutdown() override;
    // "VelmorDocs".
    std::string getName() const override;
    void setIdleTimerEnabled(bool enabled) override;
    void setNetworkActivityIndicatorVisible(bool visible) override;
    // None on this platform.
    boost::shared_ptr<ServerConfig> getDemoConfig() const override;
    // Built from the settings file's "middleware-server-address" (required),
    // "-name", "-username" and "-password"; null, with an ERROR on
    // "ApplicationIOS", without a usable address. The password is taken only
    // from a file that neither group nor others may read (else a WARN), and
    // goes to the credential store, never into a configuration file. A
    // success is kept and handed out again for the rest of the process.
    boost::shared_ptr<ServerConfig> getDefaultConfig() const override;
    // The core's testing mode, location disabled, and a credential store that
    // keeps its values in memory only.
    void setupForTesting() override;
    // Answers dialog requests and termination signals while it runs: the
    // launch step, then the main run loop until the quit step stops it.
    // An exception from either is logged ("Exiting the run loop - cannot
    // continue") and thrown on; a normal end logs "Exiting the run loop".
    // Before the launch step it takes the instance lock of the user's
    // folders (InstanceLock): when another instance holds it, the process
    // ends there with a failure status, saying so on standard error and in
    // the log, having read and written nothing of the folders.
    // Headless, a start that leaves no server configured after the launch
    // step says so (standard error and the log), quits in order and sets
    // a failure exit status.
    // With a run-loop hook set, the hook runs instead of the launch step and
    // the main run loop (the windowed program's own loop), logged the same.
    void run_loop(int argc, char** argv) override;
    // The process's exit status once run_loop has returned.
    int exitStatus() const { return exitStatus_; }

    // The program's run loop in place of the headless one; set by main
    // before the application runs, so that this library stays free of the
    // desktop interface. An empty hook restores the headless loop.
    using RunLoopHook = std::function<void(ApplicationOSX& app, int argc, char** argv)>;
    static void setRunLoopHook(RunLoopHook hook);

    // The desktop interface's part of a logout (its clipboard and drag
    // data), run first; a headless program installs none. Main thread.
    static void setLogoutHook(std::function<void()> hook);
    static void runLogoutHook();
    // The hook, then the core's logout.
    void logout() override;

    // Now, in seconds since 1970-01-01 00:00 UTC.
    double getSystemTime() const;

    // What the program does when launching has finished: init unless the
    // core is started, then doStartup.
    void launch();
    // What the program does to quit, on the main thread: runs the quit
    // hooks, shuts the data store down when one is open and the server
    // online (no wait for a running sync), removes the decrypted copies,
    // shuts the core down and stops the main run loop. A failure stops the
    // loop too and is thrown on by run_loop.
    void quit();
    // The two halves of quit for a loop that is not the main run loop:
    // first the hooks and the data store, then the copies and the core.
    // The second runs once however often it is called; neither stops a loop.
    void prepareQuit();
    void finishQuit();

    // Work of other layers for an orderly stop while the store is still
    // open (the bridge removes the plain files it wrote there): every hook
    // runs at each quit, in the order added, on the quitting thread. A hook
    // that throws is logged and the quit goes on. Any thread may add.
    static void addQuitHook(std::function<void()> hook);

private:
    std::exception_ptr quitFailure_;
    int exitStatus_ = 0;
    bool quitFinished_ = false;
};
