#pragma once
// SecurityPolicy: the server's security policy, a record over the JSON
// object the server sends (a view of it: nothing is copied or cached). It
// answers the NodePolicy questions from its own flags; a flag the server
// leaves out answers false. Its extended configuration is built with the
// channel index on every call, so the caller owns what it gets.
//
// Each accessor is one locked call on the record, so any thread may read a
// shared policy; a sequence of reads is not atomic.

#include "Keldar/Generated/ServerModel/SecurityPolicyBase.h"

#include <boost/shared_ptr.hpp>
#include <fmt/ostream.h>

#include <cstdint>
#include <ostream>
#include <string>

class ExtendedConfiguration;
class Node;
class NodePolicy;

class SecurityPolicy : public ServerModel::SecurityPolicyBase {
public:
    SecurityPolicy() = default; // over a new empty object
    explicit SecurityPolicy(const boost::shared_ptr<JsonWrapper>& wrapper); // shares its object

    static inline const std::string SERVER_POLICY = "ServerPolicy";
    // The role that marks an administrator, compared byte for byte.
    static inline const std::string ADMINISTRATOR_SERVER_ROLE = "Administrator";

    // The client's built-in defaults, written into a new object; not a
    // server policy.
    static boost::shared_ptr<SecurityPolicy> make();
    // A policy over the server's record, marked in that record as a server
    // policy.
    static boost::shared_ptr<SecurityPolicy> make(const boost::shared_ptr<JsonWrapper>& wrapper);

    // "ServerPolicy": the policy came from the server (false when absent).
    bool isServerPolicy() const;
    void setServerPolicy(bool serverPolicy);
    // "backgroundLogoutTime" in minutes, 0 when absent.
    std::int64_t getBackgroundLogoutTimeMinutes() const;
    // "requiredCheckinTime" counts days; 0 or less switches the wipe off.
    std::int64_t getRequiredCheckinTimeMinutes() const;

    // Equal JSON texts (or the same object): the "ServerPolicy" flag and
    // every channel policy take part, so the built-in default never equals
    // a server's policy.
    bool operator==(const SecurityPolicy& other) const;
    // False for null.
    bool equals(const boost::shared_ptr<const SecurityPolicy>& other) const;

    // One of the roles of the extended configuration is
    // ADMINISTRATOR_SERVER_ROLE.
    bool isUserAdmin() const;
    // For the application's current server: "allowAdvancedLibManagement" from
    // version 3.3.0.0 on, "allowServerBrowse" below it or when the version is
    // unknown; false without a current server.
    bool isAllowLibManagementInBrowse() const;

    // A new, indexed configuration over "extendedConfiguration" in place;
    // empty when the member is absent or not an object. A channel entry that
    // is not an object throws the JSON type error.
    boost::shared_ptr<ExtendedConfiguration> getExtendedConfiguration() const override;

    // The policy of the node's channel (matched by nsthread); null without an
    // extended configuration or such a channel.
    boost::shared_ptr<SecurityPolicy> getChannelSecurityPolicy(const boost::shared_ptr<const Node>& node) const;
    // A new policy owned by the caller: this policy narrowed by the node's
    // channel policy and the node's own permissions. Null for a null node.
    virtual boost::shared_ptr<const NodePolicy> getNodePolicy(const boost::shared_ptr<const Node>& node) const;
};

// "Security Policy: " and the record's JSON text.
std::ostream& operator<<(std::ostream& out, const SecurityPolicy& policy);

template <>
struct fmt::formatter<SecurityPolicy> : fmt::ostream_formatter {};

using SecurityPolicyPtr = boost::shared_ptr<SecurityPolicy>;
using SecurityPolicyConstPtr = boost::shared_ptr<const SecurityPolicy>;
