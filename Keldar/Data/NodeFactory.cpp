#include "Keldar/Data/NodeFactory.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace {

// The process-wide slot; reads, replacement and the lazy creation are made
// atomic with one another by this mutex.
std::mutex& slotMutex()
{
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}

NodeFactoryPtr& slot()
{
    static NodeFactoryPtr* const factory = new NodeFactoryPtr();
    return *factory;
}

template <class T>
std::vector<T*> componentsOf(const std::map<NodeClass, std::vector<T*>>& registry, const NodeClass& nodeClass)
{
    const auto found = registry.find(nodeClass);
    return found == registry.end() ? std::vector<T*>() : found->second;
}

template <class T>
void removeEverywhere(std::map<NodeClass, std::vector<T*>>& registry, const T* component)
{
    for (auto& [nodeClass, components] : registry) {
        components.erase(std::remove(components.begin(), components.end(), component), components.end());
    }
}

} // namespace

NodeFactory::NodeFactory()
    : nodeCache_(boost::make_shared<NodeCache>())
{
}

NodeFactoryPtr NodeFactory::sharedPtr()
{
    std::lock_guard<std::mutex> lock(slotMutex());
    if (!slot()) {
        ZYR_ERROR("NodeFactory", "NodeFactory::sharedInstance was accessed before an instance was created by DataStore.");
        slot() = boost::make_shared<NodeFactory>();
    }
    return slot();
}

NodeFactory& NodeFactory::sharedInstance()
{
    return *sharedPtr();
}

NodeFactoryPtr NodeFactory::installedInstance()
{
    std::lock_guard<std::mutex> lock(slotMutex());
    return slot();
}

void NodeFactory::setSharedInstance(const NodeFactoryPtr& factory)
{
    std::lock_guard<std::mutex> lock(slotMutex());
    slot() = factory;
}

NodePtr NodeFactory::getNode(NodeIDPtr id)
{
    if (!id) {
        ZYR_WARN("NodeFactory", "Tried to getNode with an empty NodeID");
        return NodePtr();
    }
    try {
        if (NodePtr cached = nodeCache_->getCachedNode(id)) {
            return cached;
        }
        {
            std::shared_lock<Zyr::ReaderPreferringSharedMutex> lock(sourcesLock_);
            const auto found = sources_.find(id->getClass());
            if (found == sources_.end()) {
                const std::string message = fmt::format("No source defined for {0}", id);
                ZYR_ERROR("NodeFactory", "No source defined for {0}", id);
                BOOST_THROW_EXCEPTION(NoSourceForNode(message) << errinfo_message(message));
            }
            for (NodeSource* source : found->second) {
                if (NodePtr node = source->getNode(*id)) {
                    nodeCache_->add(node);
                    return node;
                }
            }
        }
        nodeCache_->decache(id);
        return NodePtr();
    } catch (...) {
        ZYR_LOG_EXCEPTION("NodeFactory", fmt::format("Unhandled exception calling getNode for {0}", id));
        return NodePtr();
    }
}

void NodeFactory::refreshNode(NodeIDPtr id)
{
    if (!id) {
        return;
    }
    std::shared_lock<Zyr::ReaderPreferringSharedMutex> lock(sourcesLock_);
    const auto found = sources_.find(id->getClass());
    if (found == sources_.end()) {
        const std::string message = fmt::format("No source defined for {0}", id);
        BOOST_THROW_EXCEPTION(NoSourceForNode(message) << errinfo_message(message));
    }
    for (NodeSource* source : found->second) {
        source->refreshNode(*id);
    }
}

std::vector<ChildLister*> NodeFactory::getListersFor(NodeIDPtr id) const
{
    return componentsOf(listers_, id->getClass());
}

NodeIDListPtr NodeFactory::generateChildrenFor(const NodeID& id)
{
    const NodeIDListPtr result = boost::make_shared<NodeIDList>();
    {
        std::shared_lock<Zyr::ReaderPreferringSharedMutex> lock(listersLock_);
        const std::vector<ChildLister*> listers = getListersFor(id.clone());
        if (listers.empty()) {
            const std::string message = fmt::format("No child lister defined for {0}", id);
            BOOST_THROW_EXCEPTION(NoChildListerForType(message) << errinfo_message(message));
        }
        for (ChildLister* lister : listers) {
            const NodeIDListPtr children = lister->listChildrenFor(id);
            if (!children) {
                continue;
            }
            for (const NodeIDPtr& child : *children) {
                if (child) {
                    result->push_back(child);
                }
            }
        }
    }
    return filterChildren(id.clone(), result);
}

NodeIDListPtr NodeFactory::filterChildren(NodeIDPtr id, NodeIDListPtr list)
{
    std::shared_lock<Zyr::ReaderPreferringSharedMutex> lock(filtersLock_);
    if (!list) {
        ZYR_ERROR("NodeFactory", "filterChildren({0}, NULL) called - no children specified", id);
        return list;
    }
    for (ChildListFilter* filter : componentsOf(filters_, id->getClass())) {
        list = filter->filterChildren(id, *list);
    }
    return list;
}

Time::SteadyTimePoint NodeFactory::getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since)
{
    std::shared_lock<Zyr::ReaderPreferringSharedMutex> lock(listersLock_);
    const std::vector<ChildLister*> listers = getListersFor(id.clone());
    if (listers.empty()) {
        const std::string message = fmt::format("No child lister defined for {0}", id);
        BOOST_THROW_EXCEPTION(NoChildListerForType(message) << errinfo_message(message));
    }
    Time::SteadyTimePoint latest{};
    for (ChildLister* lister : listers) {
        latest = std::max(latest, lister->getChildListExpiryFor(id, since));
    }
    return latest;
}

bool NodeFactory::isListing(NodeIDPtr id) const
{
    std::shared_lock<Zyr::ReaderPreferringSharedMutex> lock(listersLock_);
    for (ChildLister* lister : getListersFor(id)) {
        if (lister->isListing(id)) {
            return true;
        }
    }
    return false;
}

void NodeFactory::registerNodeSourceFor(NodeSource* source, const NodeClass& nodeClass)
{
    std::lock_guard<Zyr::ReaderPreferringSharedMutex> lock(sourcesLock_);
    sources_[nodeClass].push_back(source);
}

void NodeFactory::registerChildListerFor(ChildLister* lister, const NodeClass& nodeClass)
{
    std::lock_guard<Zyr::ReaderPreferringSharedMutex> lock(listersLock_);
    listers_[nodeClass].push_back(lister);
}

void NodeFactory::registerChildListFilter(ChildListFilter* filter, const NodeClass& nodeClass)
{
    std::lock_guard<Zyr::ReaderPreferringSharedMutex> lock(filtersLock_);
    filters_[nodeClass].push_back(filter);
}

void NodeFactory::registerComponent(const boost::shared_ptr<Zyr::Component>& component)
{
    if (auto* source = dynamic_cast<NodeSource*>(component.get())) {
        for (const NodeClass& nodeClass : source->getNodeSourceClasses()) {
            registerNodeSourceFor(source, nodeClass);
        }
    }
    if (auto* lister = dynamic_cast<ChildLister*>(component.get())) {
        for (const NodeClass& nodeClass : lister->getChildListerClasses()) {
            registerChildListerFor(lister, nodeClass);
        }
    }
    if (auto* filter = dynamic_cast<ChildListFilter*>(component.get())) {
        for (const NodeClass& nodeClass : filter->getChildListFilterClasses()) {
            registerChildListFilter(filter, nodeClass);
        }
    }
}

void NodeFactory::unregister(const boost::shared_ptr<Zyr::Component>& component)
{
    if (const auto* source = dynamic_cast<const NodeSource*>(component.get())) {
        unregister(source);
    }
    if (const auto* lister = dynamic_cast<const ChildLister*>(component.get())) {
        unregister(lister);
    }
    if (const auto* filter = dynamic_cast<const ChildListFilter*>(component.get())) {
        unregister(filter);
    }
}

void NodeFactory::unregister(const NodeSource* source)
{
    std::lock_guard<Zyr::ReaderPreferringSharedMutex> lock(sourcesLock_);
    removeEverywhere(sources_, source);
}

void NodeFactory::unregister(const ChildLister* lister)
{
    std::lock_guard<Zyr::ReaderPreferringSharedMutex> lock(listersLock_);
    removeEverywhere(listers_, lister);
}

void NodeFactory::unregister(const ChildListFilter* filter)
{
    std::lock_guard<Zyr::ReaderPreferringSharedMutex> lock(filtersLock_);
    removeEverywhere(filters_, filter);
}
