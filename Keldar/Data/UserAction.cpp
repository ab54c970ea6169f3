/*
 * Runs a user's command through a fixed gate: execute first asks for a missing confirmation or
 * name, then checks that the command is viable, then calls the subclass's executeImpl. A command
 * whose work is a server action passes it to executeServerAction, which subscribes to both
 * outcomes before starting it. The success and failure handlers meet in takeOutcome, which lets
 * one outcome per run through; they then store the result, unsubscribe and raise the finish, in
 * that order. The remaining helpers serve subclasses that report their own outcome, need a server
 * or describe a selection in words.
 */
#include "Keldar/Data/UserAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/ServerActionEvents.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Generated/ServerModel/ServerActionResult.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>

namespace {

const char* const kUserActionChannel = "UserAction";

template <class E>
void userActionRaise(const boost::shared_ptr<UserAction>& action)
{
    getApp()->raiseEvent(boost::make_shared<E>(action), DispatchType::WorkerThread);
}

} // namespace

UserAction::UserAction(std::string name) : name_(std::move(name)) {}

UserAction::~UserAction() = default;

std::string UserAction::name() const
{
    return name_;
}

std::string UserAction::icon() const
{
    return std::string();
}

bool UserAction::isConfirmationRequired()
{
    // The need is found from the object's type: an action that does not also derive from
    // ActionRequiringConfirmation yields null and needs no confirmation. isNewNameRequired works
    // the same way for names.
    const auto* confirmation = dynamic_cast<const ActionRequiringConfirmation*>(this);
    return confirmation && !confirmation->isConfirmed();
}

bool UserAction::isNewNameRequired()
{
    const auto* naming = dynamic_cast<const ActionRequiringName*>(this);
    return naming && !naming->isNewNameValid();
}

bool UserAction::isReadyToExecute()
{
    // execute tests the name itself and does not call this method, so an override changes what
    // callers are told but not what execute does.
    return !isNewNameRequired();
}

void UserAction::execute()
{
    // Asked before viability is checked. Nothing of this attempt is kept, so execute has to be
    // called again once the answer is in.
    if (isConfirmationRequired() || isNewNameRequired()) {
        raiseUserActionInteractionRequired();
        return;
    }
    if (isReadyToOffer()) {
        executeImpl();
        return;
    }
    warnNotViable();
}

void UserAction::warnNotViable() const
{
    ZYR_WARN(kUserActionChannel, "{0} was not viable when execute was called", static_cast<const ActionBase&>(*this));
}

void UserAction::executeServerAction(const boost::shared_ptr<ServerNodeAction>& serverAction)
{
    // The subscriptions below hold this pointer, which keeps the action alive while the server
    // action runs. Unsubscribing lets it go, so each path that takes an outcome must do so.
    const boost::shared_ptr<UserAction> self = userAction();
    // An earlier run that has not ended is no longer followed.
    unsubscribeServerActionEvents();
    EventBus& bus = EventBus::sharedInstance();
    // Passing the server action as the event's object limits the handler to events about that one
    // action.
    bus.subscribe(
        [self](const EventPtr& event) {
            if (const auto* outcome = dynamic_cast<const ServerActionEvent*>(event.get())) {
                self->onServerActionSucceeded(outcome->getAction());
            }
        },
        serverActionHandlers_.nextHandlerId(), typeid(ServerActionSucceeded), *serverAction);
    bus.subscribe(
        [self](const EventPtr& event) {
            if (const auto* outcome = dynamic_cast<const ServerActionEvent*>(event.get())) {
                self->onServerActionFailed(outcome->getAction());
            }
        },
        serverActionHandlers_.nextHandlerId(), typeid(ServerActionFailed), *serverAction);
    {
        // Set before the server action starts, since takeOutcome turns away an outcome that does
        // not belong to serverAction_. The success flag and message of an earlier run stay
        // readable until the new outcome replaces them.
        std::lock_guard<std::mutex> lock(outcomeMutex_);
        serverAction_ = serverAction;
        outcomeTaken_ = false;
    }
    userActionRaise<UserActionEvents::UserActionStarted>(self);
    serverAction->execute();
}

bool UserAction::takeOutcome(const boost::shared_ptr<ServerNodeAction>& serverAction)
{
    // Two outcome events of one run may already be on their way when the
    // first is handled; only the first counts.
    if (outcomeTaken_ || !serverAction || serverAction != serverAction_) {
        return false;
    }
    outcomeTaken_ = true;
    return true;
}

void UserAction::onServerActionSucceeded(const boost::shared_ptr<ServerNodeAction>& serverAction)
{
    {
        std::lock_guard<std::mutex> lock(outcomeMutex_);
        if (!takeOutcome(serverAction)) {
            return;
        }
        succeeded_ = true;
        // Clears the message a failed earlier run may have left.
        errorMessage_.clear();
    }
    // Before the finish is raised: a run started on hearing of it must keep
    // its own subscriptions.
    unsubscribeServerActionEvents();
    raiseUserActionFinished();
}

void UserAction::onServerActionFailed(const boost::shared_ptr<ServerNodeAction>& serverAction)
{
    // A refusal whose result still says Success is the server's way of
    // reporting a success with a message.
    const bool succeeded = serverAction
                           && serverAction->getResultCode() == ServerModel::ServerActionResultCode_Success;
    // The result is read before the lock is taken, so outcomeMutex_ is not held during calls into
    // the server action.
    const std::string message = serverAction ? serverAction->getResultMessage() : std::string();
    {
        std::lock_guard<std::mutex> lock(outcomeMutex_);
        if (!takeOutcome(serverAction)) {
            return;
        }
        // A failure event can thus end as a success with a message: getSucceeded() is true while
        // getErrorMessage() is not empty.
        succeeded_ = succeeded;
        errorMessage_ = message;
    }
    // Before the finish is raised: a run started on hearing of it must keep
    // its own subscriptions.
    unsubscribeServerActionEvents();
    raiseUserActionFinished();
}

void UserAction::unsubscribeServerActionEvents()
{
    serverActionHandlers_.unsubscribeAll();
}

bool UserAction::getSucceeded() const
{
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    return succeeded_;
}

std::string UserAction::getErrorMessage() const
{
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    return errorMessage_;
}

boost::shared_ptr<ServerNodeAction> UserAction::getServerAction() const
{
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    return serverAction_;
}

void UserAction::setSucceeded(bool succeeded)
{
    // Stores the value and raises nothing; a subclass sets the outcome first and then calls
    // raiseUserActionFinished, so that listeners read the final values.
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    succeeded_ = succeeded;
}

void UserAction::setErrorMessage(const std::string& message)
{
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    errorMessage_ = message;
}

void UserAction::raiseUserActionInteractionRequired()
{
    userActionRaise<UserActionEvents::UserActionInteractionRequired>(userAction());
}

void UserAction::raiseUserActionStarted()
{
    userActionRaise<UserActionEvents::UserActionStarted>(userAction());
}

void UserAction::raiseUserActionFinished()
{
    userActionRaise<UserActionEvents::UserActionFinished>(userAction());
}

boost::shared_ptr<Server> UserAction::getOnlineServer(int major, int minor, int patch)
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    // Describes this moment only: the server may go offline after the check, so callers still have
    // to expect failing requests.
    if (server && server->isOnline() && server->versionIsAtLeast(major, minor, patch)) {
        return server;
    }
    return boost::shared_ptr<Server>();
}

std::string UserAction::describeCount(int count, const std::string& singular, const std::string& plural,
                                      bool withNumber)
{
    if (count == 0) {
        return std::string();
    }
    // Only exactly 1 takes the singular. With "folder" and "folders", a count of 1 with the number
    // gives "1 folder", and 3 without it gives "folders".
    const std::string& word = count == 1 ? singular : plural;
    return withNumber ? fmt::format("{0} {1}", count, word) : word;
}

std::string UserAction::describeFilesAndFolders(int files, int folders, bool withNumber)
{
    const std::string documents = describeCount(files, "document", "documents", withNumber);
    const std::string directories = describeCount(folders, "folder", "folders", withNumber);
    if (!documents.empty() && !directories.empty()) {
        return documents + " & " + directories;
    }
    // At least one part is empty here, so joining them yields the other one alone: 0 files and 3
    // folders with numbers give "" + "3 folders", and two zeros give "".
    return documents + directories;
}
