#pragma once
// NodePolicy: the per-node permission questions the action code asks before
// it offers an action. The server's policy answers them from its own flags;
// the session hands out objects that combine that policy with the node's
// channel and the node itself. Implementations say which threads may ask.

class NodePolicy {
public:
    virtual ~NodePolicy() = default;

    virtual bool getAllowTwoWaySync() const = 0;
    virtual bool getAllowDeleteAction() const = 0;
    virtual bool getAllowMoveAction() const = 0;
    virtual bool getAllowCopyAction() const = 0;
    virtual bool getAllowEmail() const = 0;
    virtual bool getAllowLinks() const = 0;
    virtual bool getAllowLinksWithoutLogin() const = 0;
    virtual bool getAllowLinksWithoutTimeout() const = 0;
    virtual bool getAllowLinksWithoutLimit() const = 0;
    virtual bool getAllowLinksNotifyCreatorOnDownload() const = 0;
    virtual bool getAllowPrint() const = 0;
    virtual bool getAllowOpenIn() const = 0;
    virtual bool getAllowCreateFolderAction() const = 0;
    virtual bool getAllowRenameAction() const = 0;
    virtual bool getAllowURLDocumentExchange() const = 0;
};
