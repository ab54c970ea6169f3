#pragma once
// OpenLinkAction: a link that opens one document or folder, named by its
// channel path or by its identity. A path is looked up as a whole in the
// local index ("channelPath"); when the device holds no such node and is
// online, the same path is searched on the server, whose search node is
// shown at once and, once listed with exactly one child, that child in it.
// Every navigation of this action carries page 0: the page given is kept
// but not passed on.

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

    // The path when there is one, else the identity; false with neither.
    // Failures are logged on "OpenLinkAction" and answer false.
    bool execute() override;
    bool executeChannelPathSearch();
    bool executeNodeSearch();

    std::int32_t getPageNumber() const { return pageNumber_; }
    // Null when the link names a path.
    NodeIDPtr getID() const { return id_; }
    // Empty when the link names an identity.
    const std::string& getChannelPath() const { return channelPath_; }

    // "channelPath:" and the path in double quotes, a quote or backslash in
    // it escaped: the server search text of a channel path.
    static std::string serverSearchText(const std::string& channelPath);

private:
    std::int32_t pageNumber_;
    NodeIDPtr id_;
    std::string channelPath_;
};
