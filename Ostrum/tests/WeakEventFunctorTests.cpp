#include "Ostrum/WeakEventFunctor.h"

#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

class NodeChanged : public Event {
public:
    explicit NodeChanged(std::uint64_t node) : node_(node) {}
    boost::optional<std::uint64_t> getObjectHash() const override { return node_; }

private:
    std::uint64_t node_;
};

class Node : public HasHashCode {
public:
    explicit Node(std::uint64_t hash) : hash_(hash) {}
    std::uint64_t getHashCode() const override { return hash_; }

private:
    std::uint64_t hash_;
};

class Watcher : public boost::enable_shared_from_this<Watcher>, public HasEventHandlers {
public:
    explicit Watcher(int* calls) : calls_(calls) {}
    void watch(const Node& node)
    {
        EventBus::subscribeWeak(this, &Watcher::onChanged, nextHandlerId(), typeid(NodeChanged), node);
    }
    void onChanged(const EventPtr&) { ++*calls_; }

private:
    int* calls_;
};

} // namespace

TEST(WeakEventFunctor, HandlerRunsWhileTheObjectLivesAndDoesNothingAfter)
{
    int calls = 0;
    auto watcher = boost::make_shared<Watcher>(&calls);
    const boost::weak_ptr<Watcher> watcherRef = watcher;
    const Node node(11);
    watcher->watch(node);

    EventBus::sharedInstance().raise(boost::make_shared<NodeChanged>(12), DispatchType::Now);
    EXPECT_EQ(calls, 0); // another node
    EventBus::sharedInstance().raise(boost::make_shared<NodeChanged>(11), DispatchType::Now);
    EXPECT_EQ(calls, 1);

    watcher.reset();
    EXPECT_TRUE(watcherRef.expired()); // the subscription kept no reference
    EventBus::sharedInstance().raise(boost::make_shared<NodeChanged>(11), DispatchType::Now);
    EXPECT_EQ(calls, 1);
}

TEST(WeakEventFunctor, ObjectNotYetOwnedIsRefused)
{
    int calls = 0;
    Watcher unowned(&calls);
    EXPECT_THROW(unowned.watch(Node(11)), boost::bad_weak_ptr);
    EventBus::sharedInstance().raise(boost::make_shared<NodeChanged>(11), DispatchType::Now);
    EXPECT_EQ(calls, 0);
}
