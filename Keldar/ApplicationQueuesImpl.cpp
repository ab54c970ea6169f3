#include "Keldar/ApplicationQueuesImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

ApplicationQueues::~ApplicationQueues() = default;

ApplicationQueuesPtr ApplicationQueues::make()
{
    auto queues = boost::make_shared<ApplicationQueuesImpl>();
    queues->subscribe();
    return queues;
}

ApplicationQueuesImpl::ApplicationQueuesImpl() = default;

ApplicationQueuesImpl::~ApplicationQueuesImpl()
{
    unsubscribeAll();
}

namespace {

// Hands each event of the class to the handler on the UI thread, while the
// object lives.
template <class EventT>
void subscribeOnUIThread(const boost::weak_ptr<ApplicationQueuesImpl>& weakSelf, HandlerId handlerId,
                         void (ApplicationQueuesImpl::*handler)(const boost::shared_ptr<EventT>&))
{
    EventBus::sharedInstance().subscribe(
        [weakSelf, handler](const EventPtr& event) {
            WorkQueue::sharedInstance().performOnUIThreadOrNow([weakSelf, handler, event] {
                const auto self = weakSelf.lock();
                const auto typed = boost::dynamic_pointer_cast<EventT>(event);
                if (self && typed)
                    ((*self).*handler)(typed);
            });
        },
        handlerId, typeid(EventT));
}

} // namespace

void ApplicationQueuesImpl::subscribe()
{
    const boost::weak_ptr<ApplicationQueuesImpl> weakSelf = shared_from_this();
    subscribeOnUIThread(weakSelf, nextHandlerId(), &ApplicationQueuesImpl::onCameOnline);
    subscribeOnUIThread(weakSelf, nextHandlerId(), &ApplicationQueuesImpl::onDatastoreAvailable);
}

bool ApplicationQueuesImpl::isLoggedIn()
{
    return static_cast<bool>(getApp()->getDataStore());
}

bool ApplicationQueuesImpl::isServerOnline()
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    return server && server->isOnline();
}

void ApplicationQueuesImpl::performWhenOnline(const Closure& closure)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (isServerOnline() && isLoggedIn())
        closure();
    else
        onlineQueue_.push_back(closure);
}

void ApplicationQueuesImpl::performWhenLoggedIn(const Closure& closure)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (isLoggedIn())
        closure();
    else
        loggedInQueue_.push_back(closure);
}

void ApplicationQueuesImpl::onCameOnline(const boost::shared_ptr<ServerStatus::CameOnline>&)
{
    if (!isLoggedIn())
        return;
    executeOnlineQueue();
    executeLoggedInQueue();
}

void ApplicationQueuesImpl::onDatastoreAvailable(const boost::shared_ptr<ServerStatus::DataStoreAvailable>&)
{
    if (!isServerOnline())
        return;
    executeOnlineQueue();
    executeLoggedInQueue();
}

void ApplicationQueuesImpl::executeOnlineQueue()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    while (!onlineQueue_.empty()) {
        WorkQueue::sharedInstance().performOnMainWorkerThread(onlineQueue_.front());
        onlineQueue_.pop_front();
    }
}

void ApplicationQueuesImpl::executeLoggedInQueue()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!isLoggedIn())
        return;
    while (!loggedInQueue_.empty()) {
        WorkQueue::sharedInstance().performOnMainWorkerThread(loggedInQueue_.front());
        loggedInQueue_.pop_front();
    }
}
