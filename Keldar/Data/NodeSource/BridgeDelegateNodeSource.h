#pragma once
// BridgeDelegateNodeSource: nodes and child lists handed in from outside the
// core by the bridge library, kept in memory for the life of the data store
// (the members of compound files such as the attachments of a mail message,
// and the list node that holds them). Nothing is written to disk or ever
// removed. Source and lister of channel nodes, browse channel nodes, local
// files and compound-file members; for the server classes it answers only
// for the nodes it was handed. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class DataStore;

class BridgeDelegateNodeSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // A new source for the data store.
    static boost::shared_ptr<BridgeDelegateNodeSource> make(const boost::shared_ptr<DataStore>& dataStore);

    ~BridgeDelegateNodeSource() override;

    // The stored node of that identity; empty when none was handed in.
    NodePtr getNode(const NodeID& id) override = 0;
    // The very list stored for the identity; empty when none was.
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    // When the stored list was set; now when there is none.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    // Keeps the caller's list object itself, stamped now, replacing any
    // earlier list of the identity.
    virtual void setChildren(const NodeIDPtr& id, const NodeIDListPtr& children) = 0;
    virtual void addNode(const NodePtr& node) = 0;
    // A new compound-file member node ("FILE") over the file that holds the
    // member's bytes. Identities count up from 1, shared with list nodes.
    virtual NodePtr makeCompoundFileMember(const std::string& title, const std::string& contentType,
                                           const std::string& channelPath, std::int64_t sizeBytes,
                                           std::int64_t lastModifiedTime)
        = 0;
    // A new compound-file list node ("FOLDER") whose children are the list.
    virtual NodePtr makeCompoundFileList(const std::string& title, const NodeIDListPtr& children) = 0;
};

using BridgeDelegateNodeSourcePtr = boost::shared_ptr<BridgeDelegateNodeSource>;
