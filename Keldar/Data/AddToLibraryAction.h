#pragma once
// AddToLibraryAction: adds the channel node to a library on the server, or,
// for library 0, asks the user interface to let the user make a new
// library for it (no server needed). Once the add request closes, whether
// it succeeded or not, the library is marked out of date and a sync is
// asked for; a failed add is not reported to the user.

#include "Keldar/Data/NodeAction.h"

class AddToLibraryAction : public NodeAction {
public:
    explicit AddToLibraryAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    void setTargetLibrary(long long libraryId) { targetLibrary_ = libraryId; }
    long long getTargetLibrary() const { return targetLibrary_; }
    bool addingToNewLibrary() const { return targetLibrary_ == 0; }

private:
    long long targetLibrary_ = 0;
};
