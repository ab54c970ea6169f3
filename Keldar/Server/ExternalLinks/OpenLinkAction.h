#pragma once
// OpenLinkAction: a link that opens one document or folder, named by its
// channel path (looked up in the local index, then on the server) or by
// its identity, at the page given (0: no particular page).

#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include <cstdint>
#include <string>

class OpenLinkAction : public LinkAction {
public:
    OpenLinkAction(NodeIDPtr id, std::int32_t pageNumber) : pageNumber_(pageNumber), id_(std::move(id)) {}
    OpenLinkAction(std::string channelPath, std::int32_t pageNumber)
        : pageNumber_(pageNumber), channelPath_(std::move(channelPath))
    {
    }

    std::int32_t getPageNumber() const { return pageNumber_; }
    // Null when the link names a path.
    NodeIDPtr getID() const { return id_; }
    // Empty when the link names an identity.
    const std::string& getChannelPath() const { return channelPath_; }

private:
    std::int32_t pageNumber_;
    NodeIDPtr id_;
    std::string channelPath_;
};

// Makes an open link from a channel path and a page.
using OpenLinkActionMaker = LinkActionMaker<OpenLinkAction, std::string, std::int32_t>;
