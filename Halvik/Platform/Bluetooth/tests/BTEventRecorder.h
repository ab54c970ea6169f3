/*
 * Collects Bluetooth events for tests to inspect, and supplies a clock that moves only when told
 * to. Both recorders subscribe in their constructor, and their handlers append to a record under
 * its mutex. Readers take a copy under the same mutex, so a test can look through the result while
 * deliveries go on. The waiting methods count the recorded events again and again while they pump
 * the main loop.
 */
#pragma once
// Records the events of one BTEventBus dispatcher, with the name of the
// queue each one was delivered on, until it is destroyed. Deliveries that
// arrive after that reach only the shared record, never the recorder.

#include "Halvik/Async/OperationQueue.h"
#include "Halvik/Platform/Bluetooth/BTClock.h"
#include "Halvik/Platform/Bluetooth/BTEventBus.h"
#include "TestSupport/MainLoopHelpers.h"

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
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
            // current() can be null when the delivery runs on no queue. An empty name is then
            // stored, so both vectors grow together and entry i of one belongs to entry i of the
            // other.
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
    // Copied separately from events(), so a delivery between the two calls can make this list
    // longer. Compare them by index only once deliveries have stopped.
    std::vector<std::string> queueNames() const
    {
        std::lock_guard guard(record_->mutex);
        return record_->queueNames;
    }
    std::size_t count() const { return events().size(); }
    // Waits for at least n events since construction, so more may be there on return.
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

// Records every central event in dispatch order (they arrive one at a time
// on the central queue), by class name without "BTCentral" and connection id.
class BTCentralEventLog {
public:
    struct Entry {
        std::string name;
        std::optional<std::int64_t> connectionId;
        std::shared_ptr<Halvik::BTEvent> event;
    };

    BTCentralEventLog() : record_(std::make_shared<Record>())
    {
// HALVIK_BT_CENTRAL_DISPATCHERS applies this to each dispatcher in its list: `name` is the
// BTEventBus accessor, `Name` becomes the text label, and `Event` picks the type. A dispatcher
// added to that list is logged without a change here.
#define VELMOR_BT_LOG_SUBSCRIBE(name, Name, Event) subscribe<Halvik::Event>(Halvik::BTEventBus::name(), #Name);
        HALVIK_BT_CENTRAL_DISPATCHERS(VELMOR_BT_LOG_SUBSCRIBE)
#undef VELMOR_BT_LOG_SUBSCRIBE
    }
    ~BTCentralEventLog()
    {
        for (auto& unsubscribe : unsubscribers_) {
            unsubscribe();
        }
    }
    BTCentralEventLog(const BTCentralEventLog&) = delete;
    BTCentralEventLog& operator=(const BTCentralEventLog&) = delete;

    std::vector<Entry> entries() const
    {
        // names(), count() and events() all work on this copy, so the lock is held only while
        // copying and handlers are not kept waiting by a search.
        std::lock_guard guard(record_->mutex);
        return record_->entries;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : entries()) {
            out.push_back(entry.name);
        }
        return out;
    }
    std::size_t count(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& entry : entries()) {
            n += entry.name == name;
        }
        return n;
    }
    // The cast is unchecked, so E must be the class recorded under that name, as with
    // BTCentralHeardAdvertisement for "HeardAdvertisement".
    template <class E>
    std::vector<std::shared_ptr<E>> events(const std::string& name) const
    {
        std::vector<std::shared_ptr<E>> out;
        for (const auto& entry : entries()) {
            if (entry.name == name) {
                out.push_back(std::static_pointer_cast<E>(entry.event));
            }
        }
        return out;
    }
    // n counts from the start of the log, not from this call: after one connection, waiting for
    // another needs n = 2, since n = 1 is met at once.
    bool waitFor(const std::string& name, std::size_t n = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        return pumpMainLoopUntil([&] { return count(name) >= n; }, timeout);
    }

private:
    struct Record {
        mutable std::mutex mutex;
        std::vector<Entry> entries;
    };

    template <class E>
    void subscribe(const std::shared_ptr<Halvik::BTEventDispatcher<E>>& dispatcher, const std::string& name)
    {
        auto subscription = dispatcher->subscribe([record = record_, name](const std::shared_ptr<E>& event) {
            std::optional<std::int64_t> id;
            // Decided at compile time, because connectionId would not compile for event classes
            // without that member. Those events keep an empty id.
            if constexpr (std::is_base_of_v<Halvik::BTCentralPeripheralEvent, E>) {
                id = event->connectionId;
            }
            std::lock_guard guard(record->mutex);
            // Drops the 7 characters of "Central", so "CentralHeardAdvertisement" is kept as
            // "HeardAdvertisement". Labels must therefore begin with that word.
            record->entries.push_back({name.substr(std::string("Central").size()), id, event});
        });
        unsubscribers_.push_back([subscription] { subscription->unsubscribe(); });
    }

    std::shared_ptr<Record> record_;
    // Each subscription has its own type, so they are kept as plain functions. Each function also
    // holds its subscription alive until the log is destroyed.
    std::vector<std::function<void()>> unsubscribers_;
};

// A clock that a test moves by hand; any thread may read it.
class BTHandClock {
public:
    explicit BTHandClock(double start = 1'000'000.0) : state_(std::make_shared<State>(start)) {}
    Halvik::BTClock clock() const
    {
        // The returned clock shares the state, so it stays usable after the BTHandClock is gone,
        // and later calls of advance() show in clocks handed out before.
        return [state = state_] {
            std::lock_guard guard(state->mutex);
            return Halvik::Date::fromTimeIntervalSince1970(state->seconds);
        };
    }
    void advance(double seconds)
    {
        std::lock_guard guard(state_->mutex);
        // Whole and half seconds added to the default start are exact in a double, so a step of
        // just a limit, such as 8.0, does not drift past it by rounding.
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
