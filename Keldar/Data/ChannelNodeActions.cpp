// The five server node actions: their types, names, dialog texts and
// progress messages. The run itself is ServerNodeAction's.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionLog.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Generated/ServerModel/ServerActionType.h"
#include "Keldar/LocalisedString.h"

namespace {

const char* const kChannelNodeActionIcon = "action_close";

// The only node, or empty after a WARN on the class's channel (chosen at
// run time, so not through a logging site of its own).
NodePtr channelActionOnlyNode(const ServerNodeAction& action, const char* channel, const char* what)
{
    NodePtr node = action.getOnlyNode();
    if (!node) {
        logNodeActionMessage(Zyr::Channel::WARN, channel, std::string(what) + " expected exactly one node");
    }
    return node;
}

} // namespace

DeleteChannelNodeAction::DeleteChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes)
    : ServerNodeAction(server, std::move(nodes))
{
}

std::string DeleteChannelNodeAction::name() const
{
    return "Delete";
}

std::string DeleteChannelNodeAction::icon() const
{
    return kChannelNodeActionIcon;
}

std::string DeleteChannelNodeAction::getProgressDialogueMessage() const
{
    const NodePtr node = channelActionOnlyNode(*this, "DeleteChannelNodeAction", "getProgressDialogueMessage");
    return node ? LocalisedString::channelAction_delete_Progress(node->getTitle()) : "Deleting...";
}

int DeleteChannelNodeAction::getActionType() const
{
    return ServerModel::ServerActionType_delete;
}

void DeleteChannelNodeAction::succeeded()
{
    ServerNodeAction::succeeded();
}

CreateFolderChannelNodeAction::CreateFolderChannelNodeAction(const boost::shared_ptr<Server>& server,
                                                             NodeList nodes)
    : ServerNodeAction(server, std::move(nodes)), ActionRequiringName(std::string(), std::string())
{
}

std::string CreateFolderChannelNodeAction::name() const
{
    return LocalisedString::channelAction_createFolder_Name();
}

std::string CreateFolderChannelNodeAction::icon() const
{
    return kChannelNodeActionIcon;
}

std::string CreateFolderChannelNodeAction::getProgressDialogueMessage() const
{
    const NodePtr node = channelActionOnlyNode(*this, "CreateFolderChannelNodeAction", "getProgressDialogueMessage");
    return node ? LocalisedString::channelAction_createFolder_Progress(getNewName(), node->getTitle()) : std::string();
}

int CreateFolderChannelNodeAction::getActionType() const
{
    return ServerModel::ServerActionType_createFolder;
}

void CreateFolderChannelNodeAction::succeeded()
{
    ServerNodeAction::succeeded();
}

std::string CreateFolderChannelNodeAction::getPromptTextForNewName() const
{
    return LocalisedString::channelAction_createFolder_prompt();
}

std::string CreateFolderChannelNodeAction::getDefaultNewName() const
{
    return "New Folder";
}

bool CreateFolderChannelNodeAction::isNewNameValid() const
{
    return !getNewName().empty();
}

CopyNodeChannelNodeAction::CopyNodeChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes)
    : ServerNodeAction(server, std::move(nodes)), ActionRequiringName(std::string(), std::string())
{
}

std::string CopyNodeChannelNodeAction::name() const
{
    return LocalisedString::channelAction_copy_Name();
}

std::string CopyNodeChannelNodeAction::icon() const
{
    return kChannelNodeActionIcon;
}

std::string CopyNodeChannelNodeAction::getProgressDialogueMessage() const
{
    const NodePtr node = channelActionOnlyNode(*this, "CopyNodeChannelNodeAction", "getProgressDialogueMessage");
    return node ? LocalisedString::channelAction_copy_Progress(node->getTitle(), getDestination()->getTitle())
                : "Copying\u2026";
}

int CopyNodeChannelNodeAction::getActionType() const
{
    return ServerModel::ServerActionType_copy;
}

void CopyNodeChannelNodeAction::succeeded()
{
    ServerNodeAction::succeeded();
}

std::string CopyNodeChannelNodeAction::getPromptTextForDestination() const
{
    return LocalisedString::channelAction_copy_SelectDestination();
}

std::string CopyNodeChannelNodeAction::getDefaultNewName() const
{
    const NodePtr node = channelActionOnlyNode(*this, "CopyNodeChannelNodeAction", "getDefaultNewName");
    return node ? "Copy of " + node->getTitle() : std::string();
}

bool CopyNodeChannelNodeAction::isNewNameValid() const
{
    return !getNewName().empty();
}

std::string CopyNodeChannelNodeAction::getPromptTextForNewName() const
{
    return "Name of copy:";
}

RenameNodeChannelNodeAction::RenameNodeChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes)
    : ServerNodeAction(server, std::move(nodes)), ActionRequiringName(std::string(), std::string())
{
}

std::string RenameNodeChannelNodeAction::name() const
{
    return LocalisedString::channelAction_rename_Name();
}

std::string RenameNodeChannelNodeAction::icon() const
{
    return kChannelNodeActionIcon;
}

std::string RenameNodeChannelNodeAction::getProgressDialogueMessage() const
{
    const NodePtr node = channelActionOnlyNode(*this, "RenameNodeChannelNodeAction", "getProgressDialogueMessage");
    return node ? LocalisedString::channelAction_rename_Progress(node->getTitle(), getNewName()) : "Renaming...";
}

int RenameNodeChannelNodeAction::getActionType() const
{
    return ServerModel::ServerActionType_rename;
}

void RenameNodeChannelNodeAction::succeeded()
{
    ServerNodeAction::succeeded();
}

std::string RenameNodeChannelNodeAction::getPromptTextForNewName() const
{
    return "New name:";
}

std::string RenameNodeChannelNodeAction::getDefaultNewName() const
{
    const NodePtr node = channelActionOnlyNode(*this, "RenameNodeChannelNodeAction", "getDefaultNewName");
    return node ? node->getTitle() : std::string();
}

bool RenameNodeChannelNodeAction::isNewNameValid() const
{
    const NodePtr node = channelActionOnlyNode(*this, "RenameNodeChannelNodeAction", "isNewNameValid");
    return node && !getNewName().empty() && getNewName() != node->getTitle();
}

MoveNodeChannelNodeAction::MoveNodeChannelNodeAction(const boost::shared_ptr<Server>& server, NodeList nodes)
    : ServerNodeAction(server, std::move(nodes))
{
}

std::string MoveNodeChannelNodeAction::name() const
{
    return NodeAction::MOVE_NAME;
}

std::string MoveNodeChannelNodeAction::icon() const
{
    return kChannelNodeActionIcon;
}

std::string MoveNodeChannelNodeAction::getProgressDialogueMessage() const
{
    const NodePtr node = channelActionOnlyNode(*this, "MoveNodeChannelNodeAction", "getProgressDialogueMessage");
    return node ? LocalisedString::channelAction_move_Progress(node->getTitle(), getDestination()->getTitle())
                : "Moving...";
}

int MoveNodeChannelNodeAction::getActionType() const
{
    return ServerModel::ServerActionType_move;
}

void MoveNodeChannelNodeAction::succeeded()
{
    ServerNodeAction::succeeded();
}

std::string MoveNodeChannelNodeAction::getPromptTextForDestination() const
{
    return LocalisedString::channelAction_move_SelectDestination();
}
