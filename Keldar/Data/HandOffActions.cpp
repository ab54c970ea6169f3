// The hand-off node actions: their names, icons and warnings. The platform
// layer carries them out, so execute does nothing here, or logs an error
// for the two that must never reach the core.

#include "Keldar/Data/OpenInAction.h"
#include "Keldar/Data/EmailAction.h"
#include "Keldar/Data/PrintAction.h"
#include "Keldar/Data/OpenMSOfficeAction.h"
#include "Keldar/Data/Office2Action.h"
#include "Keldar/Data/EditInGDAppAction.h"
#include "Keldar/Data/CitrixAction.h"

#include "Keldar/Data/Node.h"
#include "Ostrum/Debug/Channel.h"

namespace {

// The node's message when there is a node and it has one, else empty.
std::string handOffWarning(const boost::shared_ptr<Node>& node, std::string (Node::*message)() const)
{
    return node ? ((*node).*message)() : std::string();
}

} // namespace

OpenInAction::OpenInAction(boost::shared_ptr<Node> node) : NodeAction(node)
{
    std::string warning = handOffWarning(node, &Node::getOpenInMsg);
    if (!warning.empty()) {
        setWarningMessage(std::move(warning));
    }
}

void OpenInAction::execute() {}

std::string OpenInAction::name() const
{
    return "Open In\u2026";
}

std::string OpenInAction::icon() const
{
    return "action_action";
}

EmailAction::EmailAction(boost::shared_ptr<Node> node) : NodeAction(node)
{
    std::string warning = handOffWarning(node, &Node::getEmailMsg);
    if (!warning.empty()) {
        setWarningMessage(std::move(warning));
    }
}

void EmailAction::execute() {}

std::string EmailAction::name() const
{
    return "Email\u2026";
}

std::string EmailAction::icon() const
{
    return "action_email";
}

PrintAction::PrintAction(boost::shared_ptr<Node> node) : NodeAction(node)
{
    std::string warning = handOffWarning(node, &Node::getPrintMsg);
    if (!warning.empty()) {
        setWarningMessage(std::move(warning));
    }
}

void PrintAction::execute() {}

std::string PrintAction::name() const
{
    return "Print\u2026";
}

std::string PrintAction::icon() const
{
    return "action_print";
}

OpenMSOfficeAction::OpenMSOfficeAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void OpenMSOfficeAction::execute() {}

std::string OpenMSOfficeAction::name() const
{
    return "Open in Microsoft Office";
}

std::string OpenMSOfficeAction::icon() const
{
    return "action_preview";
}

Office2Action::Office2Action(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void Office2Action::execute()
{
    ZYR_ERROR("Office2Action", "The Edit in Office2 action is implemented at the platform layer. This method should "
                               "not have been called.");
}

std::string Office2Action::name() const
{
    return "Open for editing in Office2";
}

std::string Office2Action::icon() const
{
    return "action_move_up";
}

EditInGDAppAction::EditInGDAppAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void EditInGDAppAction::execute() {}

std::string EditInGDAppAction::name() const
{
    return "Edit in GoodDynamics\u2026";
}

std::string EditInGDAppAction::icon() const
{
    return "action_action";
}

CitrixAction::CitrixAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void CitrixAction::execute()
{
    ZYR_ERROR("CitrixAction",
              "The Open In Citrix action is implemented at the platform layer. This method should not have been "
              "called for {0}",
              getNode());
}

std::string CitrixAction::name() const
{
    return "Open on server using Citrix";
}

std::string CitrixAction::icon() const
{
    return "";
}
