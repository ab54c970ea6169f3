/*
 * Holds the steps that link actions share: waiting for the login, raising the navigation event,
 * choosing the node to open, and turning query text into a registered search. A search goes from
 * parseQuery to registerSearch, whose node can be passed to findNodeToOpen and the resulting id to
 * openNode. answerOrLog wraps work that may throw and turns a failure into a log entry and false.
 */
#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include "Keldar/Application.h"
#include "Keldar/ApplicationQueues.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/Debug.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/exception/diagnostic_information.hpp>
#include <fmt/format.h>

#include <boost/make_shared.hpp>

namespace {

// Lucene++ keeps QueryParser::escape protected; this only makes it callable.
class LinkQueryEscaper : public Lucene::QueryParser {
public:
    using Lucene::QueryParser::escape;
};

} // namespace

const std::wstring CHANNEL_SPECIFIC_ID_FIELD = L"channelSpecificId";
const std::wstring CHANNEL_PATH_FIELD = L"channelPath";

void LinkAction::executeWhenLoggedIn()
{
    // The queued function owns a reference, so the action outlives its caller until it has run.
    // The data store is looked up at that moment, and without one the action is dropped silently.
    const LinkActionPtr self = shared_from_this();
    getApp()->getApplicationQueues()->performWhenLoggedIn([self] {
        if (getApp()->getDataStore()) {
            self->execute();
        }
    });
}

void LinkAction::openNode(const NodeIDPtr& id, bool absolute, std::int32_t pageNumber)
{
    if (!id) {
        return;
    }
    openNode(NodeIDList{id}, absolute, pageNumber);
}

void LinkAction::openNode(const NodeIDList& path, bool absolute, std::int32_t pageNumber)
{
    const auto event = boost::make_shared<AppEvents::NavigatePath>(path, pageNumber);
    // The mode has to be set before raiseEvent hands the event over for dispatch. An absolute path
    // keeps the event's own default.
    if (!absolute) {
        event->setPathMode(AppEvents::NavPathMode(2));
    }
    getApp()->raiseEvent(event, DispatchType::WorkerThread);
}

NodeIDPtr LinkAction::findNodeToOpen(const NodePtr& node)
{
    if (!node) {
        return {};
    }
    const NodeIDList children = node->getChannelChildren();
    // One non-null child stands in for its parent; with no children, or with two or more, the
    // node's own id is returned.
    if (children.size() == 1 && children.front()) {
        return children.front()->getHandle();
    }
    return node->getIDPtr();
}

boost::shared_ptr<Lucene::Query> LinkAction::parseQuery(const boost::shared_ptr<Lucene::QueryParser>& parser,
                                                        const std::string& text)
{
    const Lucene::String wide = Lucene::toUnicode(text);
    try {
        return parser->parse(wide);
    } catch (const Lucene::LuceneException&) {
        // Text that is not valid query syntax is searched literally: "report (draft" fails to
        // parse and is tried again as "report \(draft". An exception from this second attempt
        // reaches the caller.
        return parser->parse(LinkQueryEscaper::escape(wide));
    }
}

std::pair<NodeIDPtr, NodePtr> LinkAction::registerSearch(const boost::shared_ptr<DataStore>& dataStore,
                                                         const boost::shared_ptr<Lucene::Query>& query)
{
    const auto search = boost::make_shared<const Search>(Search::Programmatic(), query, Search::Relevance,
                                                         Search::Ascending, Search::DEFAULT_MAX_RESULTS);
    // The search needs its id first, because the node factory finds the node by that id.
    const NodeIDPtr id
        = boost::make_shared<const SearchFactory::SearchID>(dataStore->getSearchFactory()->getSearchID(search));
    return {id, NodeFactory::sharedInstance().getNode(id)};
}

bool LinkAction::answerOrLog(const char* channel, const char* message, const std::function<bool()>& body)
{
    try {
        // A false from the body and a caught exception look the same to the caller. The message is
        // a run-time format string that gets one argument, so it must not refer to a second.
        return body();
    } catch (const boost::exception& e) {
        ZYR_LOG_EXCEPTION(channel, fmt::format(fmt::runtime(message), boost::diagnostic_information(e)));
    } catch (const std::exception& e) {
        // The channel varies by caller: ZYR_ERROR would keep the first one.
        const boost::shared_ptr<Zyr::Channel> log = Zyr::ChannelContainer::GetChannel(channel);
        if (log->GetThreshold() <= Zyr::Channel::ERROR) {
            log->Message(Zyr::Channel::ERROR, fmt::format(fmt::runtime(message), e.what()));
        }
    }
    return false;
}
