#pragma once
// ActionBase: the root of every action the user or the core runs against a
// node or a session. The maker constructs it with boost::make_shared, gives
// it the server (kept weakly) when it talks to the server, configures it,
// then calls execute, which posts work that must leave the caller's thread
// itself. One thread at a time configures and executes an action.
//
// The capability queries tell the user interface what an action needs
// (a name, a destination, a confirmation ...) by a run-time type test of the
// whole object. They share the action's ownership, so they work only on an
// action owned by a shared pointer: elsewhere they throw boost::bad_weak_ptr.
//
// Actions the node model makes on its own are made through ActionMaker<T>:
// the program installs one maker per action class at start-up, and tests
// install recording doubles. make before a maker is installed throws
// ActionBase::NotAvailable. Install makers before other threads make
// actions; make may then be called from any thread.

#include "Keldar/Data/NamedClass.h"
#include "Keldar/Server/ServerRef.h"
#include "Keldar/Util/InstalledMaker.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <fmt/ostream.h>

#include <ostream>
#include <string>

class ActionOnSingleNode;
class ActionRequiringConfirmation;
class ActionRequiringDestination;
class ActionRequiringDialog;
class ActionRequiringMultiFileConfirmation;
class ActionRequiringName;
class ActionWithInfo;
class Node;
class NodeAction;
class Server;
class UserAction;

class ActionBase : public NamedClass<ActionBase>,
                   public boost::enable_shared_from_this<ActionBase>,
                   public HasServerRef {
public:
    // No maker is installed for the action class.
    class NotAvailable : public virtual Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    ~ActionBase() override = default;

    // Runs the action; set the server first when it talks to the server.
    virtual void execute() = 0;
    // The display name (UTF-8); menus file actions by it.
    virtual std::string name() const = 0;
    // The icon's resource name; empty without one.
    virtual std::string icon() const = 0;
    // The session the action works against, kept weakly.
    virtual void setServer(const boost::shared_ptr<Server>& server) { setServerRef(server); }

    // The action seen as the capability type, or empty without it.
    boost::shared_ptr<ActionRequiringName> actionRequiringName();
    boost::shared_ptr<ActionRequiringDestination> actionRequiringDestination();
    boost::shared_ptr<ActionRequiringConfirmation> actionRequiringConfirmation();
    boost::shared_ptr<ActionRequiringMultiFileConfirmation> actionRequiringMultiFileConfirmation();
    boost::shared_ptr<ActionWithInfo> actionWithInfo();
    boost::shared_ptr<ActionOnSingleNode> actionOnSingleNode();
    boost::shared_ptr<NodeAction> nodeAction();
    boost::shared_ptr<UserAction> userAction();
    boost::shared_ptr<ActionRequiringDialog> actionRequiringDialog();
};

// Writes the action's name and nothing else.
std::ostream& operator<<(std::ostream& out, const ActionBase& action);

template <>
struct fmt::formatter<ActionBase> : fmt::ostream_formatter {};

// The maker of the actions of class Action, made for one node.
template <class Action>
using ActionMaker = InstalledMaker<Action, ActionBase::NotAvailable, const boost::shared_ptr<Node>&>;
