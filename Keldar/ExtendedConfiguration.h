#pragma once
// ExtendedConfiguration: the server's extended configuration (channel
// configurations, Citrix settings, upload limit, roles), a record over the
// "extendedConfiguration" object of the security policy. make() indexes the
// channel configurations by their "id" and by their "nsthread", so that the
// channel of a node is one hash look-up away; a later entry with the same
// id or nsthread replaces an earlier one (entries are taken in the byte
// order of their member names). The constructors build no index.
//
// The index is filled once, by make, and only read afterwards: any thread
// may read it. The JSON is read through the record's own lock.

#include "Keldar/Generated/ServerModel/ChannelConfigDTO.h"
#include "Keldar/Generated/ServerModel/ExtendedConfigurationBase.h"
#include "Ostrum/ConcurrentHashMap.h"

#include <boost/shared_ptr.hpp>

#include <string>

class Node;
class SecurityPolicy;

class ExtendedConfiguration : public ServerModel::ExtendedConfigurationBase {
public:
    using ChannelConfigMap = Zyr::ConcurrentHashMap<long long, ServerModel::ChannelConfigDTOPtr>;
    using ChannelConfigMapPtr = boost::shared_ptr<ChannelConfigMap>;

    ExtendedConfiguration(); // over a new empty object
    explicit ExtendedConfiguration(const boost::shared_ptr<JsonWrapper>& wrapper); // shares its object

    // An empty configuration, indexed (no channels).
    static boost::shared_ptr<ExtendedConfiguration> make();
    // A configuration over the wrapper's object, indexed. A member of
    // "channelConfigs" that is not an object throws the JSON type error.
    static boost::shared_ptr<ExtendedConfiguration> make(const boost::shared_ptr<JsonWrapper>& wrapper);

    // Fills both indexes from "channelConfigs"; make calls it.
    void init();

    // The index by channel id itself.
    ChannelConfigMapPtr getChannelConfigsById() const;

    // The Citrix application that opens the content type; empty when there
    // are no Citrix settings, no map, or no text for the type.
    std::string getCitrixAppForType(const std::string& contentType) const;

    // The security policy of the channel whose "nsthread" is the node's;
    // null for a null node, an nsthread of 0 or less, or no such channel. A
    // node without an nsthread (as libraries and searches list them) gets
    // its channel through its channel parents: the nearest one with an
    // nsthread, or the channel whose id is a parent's (a channel's top node:
    // its own). Parents are looked up through the installed node factory
    // (synced ones; for a browsed node browsed ones first). A node whose
    // channel is not found so is logged (WARN) and gets null.
    boost::shared_ptr<SecurityPolicy> getChannelSecurityPolicy(const boost::shared_ptr<const Node>& node) const;

protected:
    const ChannelConfigMapPtr channelConfigsById;
    const ChannelConfigMapPtr channelConfigsByNsthread;
};

using ExtendedConfigurationPtr = boost::shared_ptr<ExtendedConfiguration>;
