#pragma once
// SyncLibraryAction: switches the device synchronisation of the library
// node's library on (the default, as the name says) or off.

#include "Keldar/Data/NodeAction.h"

class SyncLibraryAction : public NodeAction {
public:
    explicit SyncLibraryAction(boost::shared_ptr<Node> node);
    // Needs the server's data store and a node; without either nothing
    // happens.
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    void setSyncLibrary(bool sync) { syncLibrary_ = sync; }

private:
    bool syncLibrary_ = true;
};
