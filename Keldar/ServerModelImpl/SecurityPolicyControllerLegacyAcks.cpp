// The acknowledgements a policy change queues: documents indexed before the
// writable state was sent per node (document version 1) were synchronised
// as read-only copies; when their channel starts allowing two-way sync, the
// server must send them again. Kept apart so that Lucene++ stays out of the
// controller's header and its other code.

#include "Keldar/ServerModelImpl/SecurityPolicyController.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/ExtendedConfiguration.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/make_shared.hpp>
#include <lucene++/KeywordAnalyzer.h>
#include <lucene++/QueryParser.h>

#include <cstdint>
#include <vector>

namespace ServerModel {

namespace {

// The channels (by nsthread) whose two-way sync went from false to true;
// a channel new in the new policy, or whose old policy does not say, does
// not count.
std::vector<std::int64_t> legacyAckNsthreads(const ExtendedConfiguration& oldConfiguration,
                                             const ExtendedConfiguration& newConfiguration)
{
    std::vector<std::int64_t> nsthreads;
    const ExtendedConfiguration::ChannelConfigMapPtr oldChannels = oldConfiguration.getChannelConfigsById();
    const ExtendedConfiguration::ChannelConfigMapPtr newChannels = newConfiguration.getChannelConfigsById();
    for (const long long id : newChannels->getKeys()) {
        const ChannelConfigDTOPtr oldChannel = oldChannels->getPtr(id);
        const ChannelConfigDTOPtr newChannel = newChannels->getPtr(id);
        if (!oldChannel || !newChannel) {
            continue;
        }
        const SecurityPolicyPtr oldPolicy = oldChannel->getSecurityPolicy();
        const SecurityPolicyPtr newPolicy = newChannel->getSecurityPolicy();
        if (oldPolicy && newPolicy && oldPolicy->hasAllowTwoWaySync() && newPolicy->hasAllowTwoWaySync()
            && !oldPolicy->getAllowTwoWaySync() && newPolicy->getAllowTwoWaySync()) {
            nsthreads.push_back(newChannel->getNsthread());
        }
    }
    return nsthreads;
}

// Version-1 documents of the channel indexed as read-only, newest added
// first.
SearchPtr legacyAckSearch(std::int64_t nsthread)
{
    const auto parser = Lucene::newLucene<Lucene::QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, L"",
                                                               Lucene::newLucene<Lucene::KeywordAnalyzer>());
    const auto query = Lucene::newLucene<Lucene::BooleanQuery>();
    query->add(parser->parse(L"writable:false"), Lucene::BooleanClause::MUST);
    query->add(Lucene::newLongRangeQuery(L"nsthread", nsthread, nsthread), Lucene::BooleanClause::MUST);
    query->add(Lucene::newLongRangeQuery(Node::FIELD_LUCENE_DOCUMENT_VERSION, Node::LUCENE_DOCUMENT_VERSION_1,
                                         Node::LUCENE_DOCUMENT_VERSION_1),
               Lucene::BooleanClause::MUST);
    return boost::make_shared<Search>(Search::Programmatic(), query, Search::AddedTime, Search::Descending,
                                      Search::DEFAULT_MAX_RESULTS);
}

} // namespace

void SecurityPolicyController::queueLegacyAcksForPolicyChanges(
    const boost::shared_ptr<const ::SecurityPolicy>& oldPolicy,
    const boost::shared_ptr<const ::SecurityPolicy>& newPolicy)
{
    const boost::shared_ptr<::Server> server = getServer();
    if (!server || !oldPolicy || !newPolicy) {
        return;
    }
    const boost::shared_ptr<DataStore> dataStore = server->getDataStore();
    if (!dataStore) {
        return;
    }
    const ExtendedConfigurationPtr oldConfiguration = oldPolicy->getExtendedConfiguration();
    const ExtendedConfigurationPtr newConfiguration = newPolicy->getExtendedConfiguration();
    if (!oldConfiguration || !newConfiguration) {
        return;
    }

    const auto ids = boost::make_shared<NodeIDList>();
    for (const std::int64_t nsthread : legacyAckNsthreads(*oldConfiguration, *newConfiguration)) {
        if (const NodeIDListPtr hits = dataStore->getNodeIndex()->listResultsFor(*legacyAckSearch(nsthread))) {
            ids->insert(ids->end(), hits->begin(), hits->end());
        }
    }
    if (!ids->empty()) {
        dataStore->getSyncController()->invalidateNodes(ids);
    }
}

} // namespace ServerModel
