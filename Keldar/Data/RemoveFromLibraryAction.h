#pragma once
// RemoveFromLibraryAction: removes the channel node from a library on the
// server. On success the library is marked out of date and the node is
// announced deleted (after a sync request); a refusal or a failed request
// is shown to the user as an error dialog, from the worker pool so that
// the thread delivering request signals never waits for the user.

#include "Keldar/Data/NodeAction.h"

class RemoveFromLibraryAction : public NodeAction {
public:
    RemoveFromLibraryAction(boost::shared_ptr<Node> node, long long libraryId);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;

private:
    long long libraryId_;
};
