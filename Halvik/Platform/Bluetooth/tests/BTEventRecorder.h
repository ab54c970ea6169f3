#pragma once
// Records the events of one BTEventBus dispatcher, with the name of the
// queue each one was delivered on, until it is destroyed. Deliveries that
// arrive after that reach only the shared record, never the recorder.

#include "Halvik/Async/OperationQueue.h"
#include "Halvik/Platform/Bluetooth/BTClock.h"
#include "Halvik/Platform/Bluetooth/BTEventBus.h"
#include "TestSupport/MainLoopHelpers.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

template <class E>
class BTEventRecorder {
public:
    explicit BTEventRecorder(const std::shared_ptr<Halvik::BTEventDispatcher<E>>& dispatcher)
        : record_(std::make_shared<Record>())
    {
        subscription_ = dispatcher->subscribe([record = record_](const std::shared_ptr<E>& event) {
            auto* queue = Halvik::OperationQueue::current();
            std::lock_guard guard(record->mutex);
            record->events.push_back(event);
            record->queueNames.push_back(queue ? queue->name() : std::string());
        });
    }
    ~BTEventRecorder() { subscription_->unsubscribe(); }
    BTEventRecorder(const BTEventRecorder&) = delete;
    BTEventRecorder& operator=(const BTEventRecorder&) = delete;

    std::vector<std::shared_ptr<E>> events() const
    {
        std::lock_guard guard(record_->mutex);
        return record_->events;
    }
    std::vector<std::string> queueNames() const
    {
        std::lock_guard guard(record_->mutex);
        return record_->queueNames;
    }
    std::size_t count() const { return events().size(); }
    bool waitForCount(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        return pumpMainLoopUntil([&] { return count() >= n; }, timeout);
    }

private:
    struct Record {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<E>> events;
        std::vector<std::string> queueNames;
    };
    std::shared_ptr<Record> record_;
    std::shared_ptr<Halvik::Subscription<std::shared_ptr<E>>> subscription_;
};

// A clock that a test moves by hand; any thread may read it.
class BTHandClock {
public:
    explicit BTHandClock(double start = 1'000'000.0) : state_(std::make_shared<State>(start)) {}
    Halvik::BTClock clock() const
    {
        return [state = state_] {
            std::lock_guard guard(state->mutex);
            return Halvik::Date::fromTimeIntervalSince1970(state->seconds);
        };
    }
    void advance(double seconds)
    {
        std::lock_guard guard(state_->mutex);
        state_->seconds += seconds;
    }

private:
    struct State {
        explicit State(double s) : seconds(s) {}
        std::mutex mutex;
        double seconds;
    };
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
