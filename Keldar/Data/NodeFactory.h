#pragma once
// NodeFactory: turns a node identity into a node, and a node into its child
// list, through the components registered for the identity's NodeClass:
// node sources, child listers and child-list filters, each kind kept per
// class in registration order. It owns the node cache, consulted before any
// source. One factory is installed process-wide; the data store of each
// login installs a fresh one and registers its components, and unregisters
// them at logout before shutting them down.
//
// The registries hold plain pointers: whoever registers a component
// unregisters it before destroying it. Any thread may call anything.
// Look-ups hold their registry's lock shared while the components run, so an
// unregister returns only after every running look-up has finished with the
// component. The locks let a thread that already reads a registry read it
// again (a source looking up another node) while a registration waits.

#include "Keldar/Data/NodeCache.h"
#include "Keldar/Data/NodeClass.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/ReaderPreferringSharedMutex.h"
#include "Ostrum/Time.h"

#include <boost/exception/error_info.hpp>

#include <map>
#include <string>
#include <vector>

namespace Zyr {
class Component;
} // namespace Zyr

class ChildLister;
class ChildListFilter;
class NodeFactory;
class NodeSource;

typedef boost::shared_ptr<NodeFactory> NodeFactoryPtr;

class NodeFactory {
public:
    // The message of the failures below.
    typedef boost::error_info<struct tag_NodeFactory, std::string> errinfo_message;

    class NodeFactoryException : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };
    // No source is registered for the identity's class.
    class NoSourceForNode : public NodeFactoryException {
    public:
        using NodeFactoryException::NodeFactoryException;
    };
    // No child lister is registered for the identity's class.
    class NoChildListerForType : public NodeFactoryException {
    public:
        using NodeFactoryException::NodeFactoryException;
    };

    NodeFactory();
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    // The installed factory; one is made and installed (with an ERROR line)
    // when none is.
    static NodeFactoryPtr sharedPtr();
    // The factory sharedPtr returns; valid while it stays installed, so keep
    // sharedPtr() to hold on to it.
    static NodeFactory& sharedInstance();
    static void setSharedInstance(const NodeFactoryPtr& factory);
    // The installed factory, or none; never makes one.
    static NodeFactoryPtr installedInstance();

    // From the cache, else from the first source of the class that has it.
    // Never throws: an empty node when it cannot be had (failures logged).
    NodePtr getNode(NodeIDPtr id);
    // Asks every source of the class to refresh the node; NoSourceForNode
    // for a class never registered; sources' exceptions pass.
    void refreshNode(NodeIDPtr id);
    // Every lister's list in registration order (empty entries dropped),
    // then the class's filters. NoChildListerForType without a lister;
    // listers' and filters' exceptions pass.
    NodeIDListPtr generateChildrenFor(const NodeID& id);
    // A copy of the class's listers; the caller holds the lister lock.
    std::vector<ChildLister*> getListersFor(NodeIDPtr id) const;
    // The list after every filter of the class in turn; the very list given
    // when the class has none. A null list is logged and returned.
    NodeIDListPtr filterChildren(NodeIDPtr id, NodeIDListPtr list);
    // The latest expiry any lister reports, at least the clock's epoch.
    // NoChildListerForType without a lister.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since);
    // Whether a lister of the class is fetching the node's list now.
    bool isListing(NodeIDPtr id) const;

    void registerNodeSourceFor(NodeSource* source, const NodeClass& nodeClass);
    void registerChildListerFor(ChildLister* lister, const NodeClass& nodeClass);
    void registerChildListFilter(ChildListFilter* filter, const NodeClass& nodeClass);
    // Registers each role the component has, for the classes it lists.
    void registerComponent(const boost::shared_ptr<Zyr::Component>& component);
    // Removes each role the component has from every class.
    void unregister(const boost::shared_ptr<Zyr::Component>& component);
    // Removes every occurrence from every class; class keys stay.
    void unregister(const NodeSource* source);
    void unregister(const ChildLister* lister);
    void unregister(const ChildListFilter* filter);

    NodeCache& getNodeCache() const { return *nodeCache_; }

private:
    template <class T>
    using Registry = std::map<NodeClass, std::vector<T*>>;

    const boost::shared_ptr<NodeCache> nodeCache_;
    Registry<NodeSource> sources_;
    mutable Zyr::ReaderPreferringSharedMutex sourcesLock_;
    Registry<ChildLister> listers_;
    mutable Zyr::ReaderPreferringSharedMutex listersLock_;
    Registry<ChildListFilter> filters_;
    mutable Zyr::ReaderPreferringSharedMutex filtersLock_;
};
