#pragma once
// NodeAction: a client-side action on one node, with a warning text for
// the user interface (which reads and may replace it) and the name of its
// dynamic class, by which the platform layer recognises the hand-off
// actions it carries out itself.

#include "Keldar/Data/ActionBase.h"
#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/NamedClass.h"
#include "Ostrum/HashCode.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class Node;
class NodeAction;
class ServerNodeAction;

using NodeActionList = std::vector<boost::shared_ptr<NodeAction>>;

class NodeAction : public ActionBase, public HasHashCode, public ActionOnSingleNode, public NamedClass<NodeAction> {
public:
    // The names the user interface looks actions up by.
    static const std::string QUICKLOOK_NAME;
    static const std::string OPENEXTERNALLY_NAME;
    static const std::string COPY_NAME;
    static const std::string MOVE_NAME;

    // The node may be empty.
    explicit NodeAction(boost::shared_ptr<Node> node);

    // Every action names its root class ("ActionBase"), whatever it is.
    using ActionBase::get_class_name;

    // The demangled name of the dynamic class ("UploadAction").
    std::string typeName() const;

    // The node's actions for its item's action list, from the current data
    // store's action manager; empty without a data store or a manager.
    static NodeActionList getActionsFor(boost::shared_ptr<Node> node);

    // The action as a server node action, or empty.
    boost::shared_ptr<ServerNodeAction> serverAction();

    std::string getWarningMessage() const { return warningMessage_; }
    void setWarningMessage(std::string message) { warningMessage_ = std::move(message); }

    // The platform's answer to whether the office-document action is
    // offered for a node; the platform layer defines it.
    struct detail {
        static bool showOffice2ActionFor(const boost::shared_ptr<Node>& node);
    };

private:
    std::string warningMessage_;
};
