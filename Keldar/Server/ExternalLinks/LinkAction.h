#pragma once
// LinkAction: what the program makes of a reference from outside the node
// tree (an own link, an HP TRIM or Objective reference): it finds the
// node or nodes meant and asks the user interface to show them. Every
// link action lives in a shared pointer.
//
// The concrete link actions are made through LinkActionMaker<T, Args...>,
// one maker per class taking the constructor's arguments: the link actions
// install theirs, tests install recording ones. make before a maker is
// installed throws LinkAction::NotAvailable. Install makers before other
// threads make link actions.

#include "Ostrum/ExceptionBase.h"
#include "Keldar/Util/InstalledMaker.h"
#include "Ostrum/HashCode.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>


class LinkAction : public HasHashCode, public boost::enable_shared_from_this<LinkAction> {
public:
    // No maker is installed for the link action's class.
    class NotAvailable : public virtual Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    ~LinkAction() override = default;
    // Does the action now; true when a navigation was asked for or started.
    virtual bool execute() = 0;
    // Runs execute once a data store is open.
    virtual void executeWhenLoggedIn() = 0;
};

using LinkActionPtr = boost::shared_ptr<LinkAction>;

// The maker of the link actions of class Action from its constructor's
// arguments.
template <class Action, class... Args>
using LinkActionMaker = InstalledMaker<Action, LinkAction::NotAvailable, Args...>;
