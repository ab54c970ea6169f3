#pragma once
// ActionWithInfo: the information panel of a confirmation: the folders
// whose users an action affects, one a line, under a fixed heading.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Util/ClipboardHelper.h"

#include <string>

class ActionWithInfo {
public:
    explicit ActionWithInfo(boost::shared_ptr<Node> node);
    explicit ActionWithInfo(NodeList nodes);
    // The node, then for a cut the clipboard's nodes.
    ActionWithInfo(boost::shared_ptr<Node> node, ClipboardHelperPtr clipboard);
    virtual ~ActionWithInfo() = default;

    // The distinct parent folders of the nodes, each followed by "\n". A
    // folder is left out when an earlier line already is, contains or lies
    // above it (compared as text).
    virtual std::string getText() const;
    virtual std::string getTitle() const;

private:
    NodeList nodes_;
    ClipboardHelperPtr clipboard_;
};
