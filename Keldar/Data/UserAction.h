#pragma once
// UserAction: the base of the commands the user gives on nodes or local
// files (create folder, rename, delete, cut, copy, paste, ...). It decides
// whether a command may run now, asks the user interface for a missing
// confirmation or name (UserActionInteractionRequired), runs the command's
// own work and, when that work is a server action, follows it to its end
// and reports UserActionStarted and UserActionFinished. Events about a user
// action use its identity (HasHashCode) as their object hash; all three are
// raised on the worker pool.
//
// Always held by a shared pointer. execute runs on the caller's thread (as
// a rule the user interface's); the outcome of a server action is taken on
// the worker pool, and the user action stays alive until it has been
// handled, even when its caller has let it go. getSucceeded and
// getErrorMessage may be read from any thread; they describe the outcome
// once UserActionFinished has been delivered.

#include "Keldar/Data/ActionBase.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/HashCode.h"

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>

class Server;
class ServerNodeAction;

class UserAction : public ActionBase, public HasHashCode {
public:
    explicit UserAction(std::string name);
    ~UserAction() override;

    // Asks for what is missing, else runs the command when it is ready,
    // else logs that it was not viable and drops it.
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    // Whether the command may be offered and run now.
    virtual bool isReadyToOffer() = 0;
    // False while a name the action needs is missing or invalid; a missing
    // confirmation does not count here.
    virtual bool isReadyToExecute();
    // The command's own work.
    virtual void executeImpl() = 0;

    // An unconfirmed ActionRequiringConfirmation.
    bool isConfirmationRequired();
    // An ActionRequiringName whose new name is not valid.
    bool isNewNameRequired();

    // Runs the server action on behalf of this action: subscribes to its
    // outcome, reports UserActionStarted, starts it; its outcome sets the
    // succeeded flag and error message and reports UserActionFinished once.
    // A later call drops what an earlier, unfinished one still waits for.
    void executeServerAction(const boost::shared_ptr<ServerNodeAction>& serverAction);
    bool getSucceeded() const;
    std::string getErrorMessage() const;
    boost::shared_ptr<ServerNodeAction> getServerAction() const;
    // Stops following the server action's outcome.
    void unsubscribeServerActionEvents();

    // The application's current server when it is online and at least of
    // that version; otherwise empty.
    static boost::shared_ptr<Server> getOnlineServer(int major, int minor, int patch);

    // "" for 0; the singular word for 1, the plural otherwise; with the
    // number first ("3 documents") when asked.
    static std::string describeCount(int count, const std::string& singular, const std::string& plural,
                                     bool withNumber);
    // "2 documents & 1 folder", "folders", "" ...
    static std::string describeFilesAndFolders(int files, int folders, bool withNumber);

protected:
    // For commands that end their work without a server action (a file
    // paste): the outcome, and the events about this action.
    void setSucceeded(bool succeeded);
    void setErrorMessage(const std::string& message);
    void raiseUserActionInteractionRequired();
    void raiseUserActionStarted();
    void raiseUserActionFinished();
    // Logs that execute found the command not viable and dropped it.
    void warnNotViable() const;

private:
    void onServerActionSucceeded(const boost::shared_ptr<ServerNodeAction>& serverAction);
    void onServerActionFailed(const boost::shared_ptr<ServerNodeAction>& serverAction);
    // Whether this outcome is the first of the server action being run.
    bool takeOutcome(const boost::shared_ptr<ServerNodeAction>& serverAction);

    const std::string name_;
    // Guards the outcome members and the server action.
    mutable std::mutex outcomeMutex_;
    std::string errorMessage_;
    bool succeeded_ = false;
    bool outcomeTaken_ = false;
    boost::shared_ptr<ServerNodeAction> serverAction_;
    // The keys of the two subscriptions to the server action's outcome.
    HasEventHandlers serverActionHandlers_;
};
