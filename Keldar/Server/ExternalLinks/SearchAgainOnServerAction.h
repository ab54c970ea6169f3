#pragma once
// SearchAgainOnServerAction: repeats a local search node's search on the
// server and shows the server's search node in place of the shown path.
// Only while online.

#include "Keldar/Server/ExternalLinks/LinkAction.h"

class SearchAgainOnServerAction : public LinkAction {
public:
    explicit SearchAgainOnServerAction(boost::shared_ptr<Node> node) : node_(std::move(node)) {}

    // False offline, for a node without a search or query, without a data
    // store or when the browse source gives no node.
    bool execute() override;

private:
    boost::shared_ptr<Node> node_;
};
