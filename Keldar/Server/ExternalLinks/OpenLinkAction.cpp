#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>

#include <mutex>

namespace {

// Opens a server search node, then, once the server has listed it with
// exactly one child, that child inside it. Each opening happens at most
// once; a step may come from the caller and another from the browse
// source's thread, so steps are serialised.
class OpenBrowseNodeAndFirstChild {
public:
    explicit OpenBrowseNodeAndFirstChild(NodePtr browseNode) : browseNode_(std::move(browseNode)) {}

    void execute()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
        if (!dataStore) {
            return;
        }
        const NodeIDPtr id = browseNode_->getIDPtr();
        if (!nodeOpened_) {
            LinkAction::openNode(id, false, 0);
            nodeOpened_ = true;
        }
        if (childOpened_) {
            return;
        }
        const NodeIDListPtr children = dataStore->getBrowseSource()->listChildrenFor(*id);
        if (children && children->size() == 1) {
            LinkAction::openNode(NodeIDList{id, children->front()}, false, 0);
            childOpened_ = true;
        }
    }

    const NodePtr& getBrowseNode() const { return browseNode_; }

private:
    std::mutex mutex_;
    const NodePtr browseNode_;
    bool nodeOpened_ = false;
    bool childOpened_ = false;
};

} // namespace

bool OpenLinkAction::execute()
{
    return answerOrLog("OpenLinkAction", "boost::exception while attempting to open a document via link: {0}", [this] {
        if (!channelPath_.empty()) {
            return executeChannelPathSearch();
        }
        if (id_) {
            return executeNodeSearch();
        }
        return false;
    });
}

bool OpenLinkAction::executeNodeSearch()
{
    openNode(id_, false, 0);
    return true;
}

std::string OpenLinkAction::serverSearchText(const std::string& channelPath)
{
    std::string text = "channelPath:\"";
    for (const char c : channelPath) {
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text + "\"";
}

bool OpenLinkAction::executeChannelPathSearch()
{
    const Lucene::AnalyzerPtr analyzer = Lucene::newLucene<Lucene::KeywordAnalyzer>();
    const Lucene::QueryParserPtr parser
        = Lucene::newLucene<Lucene::QueryParser>(Lucene::LuceneVersion::LUCENE_CURRENT, CHANNEL_PATH_FIELD, analyzer);
    const Lucene::QueryPtr query = parseQuery(parser, "\"" + channelPath_ + "\"");
    if (!query) {
        return false;
    }
    Application& app = *getApp();
    const boost::shared_ptr<DataStore> dataStore = app.getDataStore();
    if (!dataStore) {
        return false;
    }
    const auto [searchId, searchNode] = registerSearch(dataStore, query);
    const NodeIDList hits = searchNode ? searchNode->getChannelChildren() : NodeIDList();
    if (hits.size() == 1) {
        openNode(NodeIDList{searchId, hits.front()}, true, 0);
    } else if (hits.size() > 1) {
        openNode(searchId, true, 0);
    } else if (app.isOnline()) {
        // The stated result of quoting the path in the query's text, built
        // directly: replacing the path inside that text would also replace
        // inside the field name when the path occurs in it.
        const NodePtr browseNode = dataStore->getBrowseSource()->getBrowseSearchNode(serverSearchText(channelPath_));
        if (browseNode) {
            const auto opener = boost::make_shared<OpenBrowseNodeAndFirstChild>(browseNode);
            BrowseSource::browseRequestFinished.connect_extended(
                [opener](const boost::signals2::connection& connection, NodeIDPtr ended) {
                    if (!ended || !(*ended == opener->getBrowseNode()->getID())) {
                        return;
                    }
                    connection.disconnect();
                    opener->execute();
                });
            opener->execute();
        }
    } else {
        openNode(searchId, false, 0);
    }
    return true;
}
