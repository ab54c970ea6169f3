/*
 * Exercises promises from settlement through chained handlers to release, and the calls that run a
 * function on a work queue and hand back its outcome. Handlers run as tasks, on the default
 * promise queue unless a test picks another, so tests wait for a chained promise to settle before
 * reading its result. Where something must not have happened, they also drain that queue. A
 * rejected promise released without a failure handler logs a warning, which is why several tests
 * switch it off on promises they leave rejected.
 */
#include "Halvik/Async/MultiResolvingPromise.h"
#include "Halvik/Async/Promise.h"
#include "Halvik/Async/Promises.h"
#include "Halvik/Async/WorkQueueCalls.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Halvik;
using VelmorTest::HalvikLogCapture;
using VelmorTest::waitUntil;

namespace {

// Comparing two exception pointers asks whether they refer to the same exception object, not
// whether the messages match. A test that checks for identity therefore keeps the value returned
// here.
ErrorValue makeError(const std::string& message)
{
    return std::make_exception_ptr(BaseError(message));
}

// Polls the state without attaching a handler, so waiting this way does not count as handling a
// failure and leaves the release warning intact.
template <class T>
bool settles(const PromisePtr<T>& promise)
{
    return waitUntil([&] { return promise->state() != PromiseState::pending; });
}

// Waits until every task posted to the default promise queue so far has run.
void drainPromiseQueue()
{
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(VelmorTest::drainQueues({DefaultPromiseQueue()}));
}

} // namespace

TEST(Promise, HandlersAttachedAfterSettlementStillRun)
{
    auto fulfilled = Promise<int>::make(7);
    std::atomic<int> seen{0};
    auto chained = fulfilled->then([&](const int& v) { seen = v; });
    ASSERT_TRUE(settles(chained));
    EXPECT_EQ(seen, 7);
    // The handler returns nothing, so the chained promise takes over the source's value.
    EXPECT_EQ(chained->value(), 7);

    auto error = makeError("stored");
    auto rejected = Promise<int>::makeRejected(error);
    std::atomic<bool> got{false};
    rejected->failed([&](const ErrorValue& e) { got = e == error; });
    EXPECT_TRUE(waitUntil([&] { return got.load(); }));
}

TEST(Promise, ThenOnRejectedNeverRunsAndPassesTheError)
{
    auto error = makeError("no");
    auto source = Promise<int>::makeRejected(error);
    std::atomic<bool> ran{false};
    // The chained promise holds a string while the source holds an int, yet the error passes
    // through unchanged because no value has to be converted.
    auto chained = source->thenReturn([&](const int& v) {
        ran = true;
        return std::to_string(v);
    });
    chained->ignoreUnhandledFailures();
    ASSERT_TRUE(settles(chained));
    EXPECT_TRUE(chained->rejected());
    EXPECT_EQ(chained->error(), error);
    // A settled promise does not prove that the handler will not run later. Draining the queue
    // gives a wrongly posted one time to show itself.
    drainPromiseQueue();
    EXPECT_FALSE(ran);
}

TEST(Promise, FailedOnFulfilledNeverRunsAndPassesTheValue)
{
    auto source = Promise<int>::make(5);
    std::atomic<bool> ran{false};
    auto chained = source->failed([&](const ErrorValue&) { ran = true; });
    ASSERT_TRUE(settles(chained));
    EXPECT_EQ(chained->value(), 5);
    drainPromiseQueue();
    EXPECT_FALSE(ran);
}

TEST(Promise, ChainCarriesResultsAndHandlerFailures)
{
    auto source = Promise<int>::make();
    auto doubled = source->map([](const int& v) { return v * 2; });
    auto text = doubled->thenReturn([](const int& v) { return "v=" + std::to_string(v); });
    // The throw turns this promise into a rejected one: 21 is doubled to 42, becomes "v=42", and
    // the chain then goes on as a failure.
    auto failing = text->thenReturn([](const std::string&) -> int { throw std::runtime_error("handler failed"); });
    std::atomic<bool> observed{false};
    auto end = failing->failed([&](const ErrorValue& e) { observed = errorDescription(e) == "handler failed"; });
    source->resolve(21);
    ASSERT_TRUE(settles(text));
    EXPECT_EQ(text->value(), "v=42");
    ASSERT_TRUE(settles(end));
    EXPECT_TRUE(observed);
    // A failure handler only observes. The promise it returns is rejected as well.
    EXPECT_TRUE(end->rejected());
}

TEST(Promise, DoubleSettlementIsRefusedWithAWarning)
{
    HalvikLogCapture capture;
    auto p = Promise<int>::make();
    p->reject(makeError("first"));
    // The first settlement stands. The second changes neither state nor value and leaves a warning
    // that names the refused method.
    p->resolve(1);
    EXPECT_TRUE(p->rejected());
    EXPECT_FALSE(p->value());
    p->ignoreUnhandledFailures();

    auto q = Promise<int>::make();
    q->resolve(1);
    q->reject(makeError("late"));
    EXPECT_TRUE(q->fulfilled());
    EXPECT_EQ(q->value(), 1);

    auto resolved = capture.matching("Promise resolved after it was already settled");
    auto rejected = capture.matching("Promise rejected after it was already settled");
    ASSERT_EQ(resolved.size(), 1u);
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(resolved[0].level, ErrorLevel::warn);
    EXPECT_EQ(resolved[0].message.rfind("[resolve():", 0), 0u) << resolved[0].message;
    EXPECT_EQ(rejected[0].message.rfind("[reject():", 0), 0u) << rejected[0].message;
}

TEST(Promise, ReleaseWarningOnlyAtTheEndOfAnUnobservedChain)
{
    HalvikLogCapture capture;
    {
        auto source = Promise<int>::make();
        auto middle = source->map([](const int& v) { return v + 1; });
        // All three promises end up rejected, but only this one has nothing chained to it, so one
        // warning is expected and not three.
        auto last = middle->then([](const int&) {});
        source->reject(makeError("lost"));
        ASSERT_TRUE(settles(last));
    }
    const std::string warning = "Promise was rejected, but no failure handler called before deinit. Error: lost";
    // Tasks on the queue may still hold a promise when the block ends, so the warning can come a
    // little later and is waited for.
    ASSERT_TRUE(waitUntil([&] { return !capture.matching(warning).empty(); }));
    drainPromiseQueue();
    // The first drain covers tasks posted up to then. The second covers those that were posted
    // while it ran, so a surplus warning would be in the log before the count is checked.
    drainPromiseQueue();
    const auto lines = capture.matching(warning);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("[deinit:", 0), 0u) << lines[0].message;
}

TEST(Promise, ReleaseWarningCanBeSwitchedOff)
{
    HalvikLogCapture capture;
    // The temporary promise is released at the end of the statement, so nothing but this call
    // stands between it and the warning.
    Promise<int>::makeRejected(makeError("ignored"))->ignoreUnhandledFailures();
    PromiseGlobalOptions::setLogUnhandledFailures(false);
    Promise<int>::makeRejected(makeError("globally off"));
    // The option is global, so it must be on again before the last case here and for the tests
    // that follow.
    PromiseGlobalOptions::setLogUnhandledFailures(true);
    Promise<int>::makeRejected(makeError("observed"))->failed([](const ErrorValue&) {});
    drainPromiseQueue();
    drainPromiseQueue();
    EXPECT_TRUE(capture.matching("no failure handler called").empty());
    // Shows that the silence above was not a broken capture: with nothing switched off and no
    // handler attached, the warning is there as soon as the statement ends.
    Promise<int>::makeRejected(makeError("reported"));
    EXPECT_EQ(capture.matching("no failure handler called before deinit. Error: reported").size(), 1u);
}

TEST(Promise, Filter)
{
    // The value 3 does not exceed 5, so this is rejected with the default message; the next one
    // supplies its own, and 9 passes unchanged.
    auto failed = Promise<int>::make(3)->filter([](const int& v) { return v > 5; });
    auto named = Promise<int>::make(3)->filter(std::string("too small"), [](const int& v) { return v > 5; });
    auto passed = Promise<int>::make(9)->filter([](const int& v) { return v > 5; });
    for (const auto& p : {failed, named, passed}) {
        p->ignoreUnhandledFailures();
        ASSERT_TRUE(settles(p));
    }
    EXPECT_EQ(errorMessage(failed->error()), "Value did not meet condition");
    EXPECT_EQ(errorMessage(named->error()), "too small");
    EXPECT_EQ(passed->value(), 9);
    try {
        // A rejected promise throws its stored error here, so reaching the next line is itself a
        // failure.
        failed->getValue();
        FAIL() << "no error raised";
    } catch (const PromiseError& e) {
        EXPECT_EQ(e.Message(), "Value did not meet condition");
    }
}

TEST(Promise, GetValueOfPendingAndRejectWithoutError)
{
    auto pending = Promise<int>::make();
    try {
        pending->getValue();
        FAIL() << "no error raised";
    } catch (const PromiseError& e) {
        EXPECT_EQ(e.Message(), "Promise did not have either a value or an error");
    }
    auto noError = Promise<int>::make();
    std::atomic<bool> undefined{false};
    noError->failed([&](const ErrorValue& e) { undefined = e == UndefinedError(); });
    // A null error is replaced, so failure handlers receive the undefined error and not an empty
    // pointer.
    noError->reject(nullptr);
    EXPECT_TRUE(waitUntil([&] { return undefined.load(); }));
}

TEST(Promise, ThenPromiseFollowsTheReturnedPromise)
{
    auto inner = Promise<std::string>::make();
    // The handler returns a promise that is still pending, so the outer one stays pending too, and
    // settles only when the inner one is rejected below.
    auto outer = Promise<int>::make(1)->thenPromise([&](const int&) { return inner; });
    outer->ignoreUnhandledFailures();
    auto error = makeError("inner failed");
    inner->reject(error);
    ASSERT_TRUE(settles(outer));
    EXPECT_EQ(outer->error(), error);

    auto ok = Promise<int>::make(2)->thenPromise([](const int& v) { return Promise<std::string>::make(std::to_string(v)); });
    ASSERT_TRUE(settles(ok));
    EXPECT_EQ(ok->value(), "2");
}

TEST(Promise, HandlersOnOneSerialQueueRunInRegistrationOrder)
{
    auto p = Promise<int>::make();
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](std::string s) {
        std::lock_guard<std::mutex> hold(m);
        order.push_back(std::move(s));
    };
    p->then([&](const int&) { note("then1"); });
    // Registered between the two others yet expected last: the then handlers run first, in the
    // order they were attached, and this kind follows them.
    auto last = p->always([&] { note("always"); });
    p->then([&](const int&) { note("then2"); });
    p->resolve(1);
    ASSERT_TRUE(settles(last));
    drainPromiseQueue();
    // The handlers write the list on the queue's thread under this mutex, so reading it takes the
    // same lock.
    std::lock_guard<std::mutex> hold(m);
    EXPECT_EQ(order, (std::vector<std::string>{"then1", "then2", "always"}));
}

TEST(Promise, AlwaysSettlesLikeTheSource)
{
    auto error = makeError("x");
    auto fromRejected = Promise<int>::makeRejected(error)->always([] {});
    auto fromFulfilled = Promise<int>::make(4)->always([] {});
    ASSERT_TRUE(settles(fromRejected));
    ASSERT_TRUE(settles(fromFulfilled));
    EXPECT_EQ(fromRejected->error(), error);
    EXPECT_EQ(fromFulfilled->value(), 4);
}

TEST(Promise, InlineQueueRunsHandlersOnTheSettlingThread)
{
    auto p = Promise<int>::make();
    // Set before the handler is attached. With this queue, resolve runs the handler before it
    // returns, so the plain thread id can be read without waiting and the chained promise is
    // already fulfilled.
    p->setQueue(WorkQueues::CurrentThread());
    std::thread::id ranOn;
    auto chained = p->then([&](const int&) { ranOn = std::this_thread::get_id(); });
    p->resolve(1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(chained->fulfilled());
}

TEST(Promise, ThenOnMainRunsOnTheMainThread)
{
    auto p = Promise<int>::make(1);
    std::atomic<bool> onMain{false};
    auto chained = p->thenOnMain([&](const int&) { onMain = isMainThread(); });
    // The handler needs the main loop to turn, and this thread is the one that turns it, so a
    // plain wait would never see the promise settle.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return chained->state() != PromiseState::pending; }));
    EXPECT_TRUE(onMain);
}

TEST(MultiResolvingPromise, RunsHandlersAgainWhileChainedPromisesKeepTheFirstResult)
{
    HalvikLogCapture capture;
    auto p = MultiResolvingPromise<int>::make();
    std::atomic<int> calls{0};
    auto chained = p->then([&](const int&) { ++calls; });
    p->resolve(1);
    // Waits for the first delivery before resolving again, so that the count is seen at 1 and then
    // at 2.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    p->resolve(2);
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    EXPECT_EQ(p->value(), 2);
    // Gives the second result time to reach the chained promise before its value is checked. The
    // source now holds 2, while the chained one, which settles once, still holds 1.
    drainPromiseQueue();
    EXPECT_EQ(chained->value(), 1);
    // The chained promise (and the hidden ones behind it) refuse the second result.
    EXPECT_FALSE(capture.matching("Promise resolved after it was already settled").empty());
}

TEST(Promises, AllKeepsInputOrder)
{
    auto a = Promise<int>::make();
    auto b = Promise<int>::make();
    auto c = Promise<int>::make();
    auto all = Promises::all<int>({a, b, c});
    // Resolved in the order c, a, b, yet the list comes out as 1, 2, 3: a result is placed by its
    // input's position and not by its time of arrival.
    c->resolve(3);
    a->resolve(1);
    b->resolve(2);
    ASSERT_TRUE(settles(all));
    EXPECT_EQ(all->value(), (std::vector<int>{1, 2, 3}));
}

TEST(Promises, FirstRejectionWins)
{
    auto a = Promise<int>::make();
    auto b = Promise<int>::make();
    auto c = Promise<int>::make();
    auto all = Promises::all<int>({a, b, c});
    all->ignoreUnhandledFailures();
    auto second = makeError("second");
    b->reject(second);
    // Settles while a and c are still pending, so one rejection is enough. What happens to those
    // two afterwards must not change the stored error.
    ASSERT_TRUE(settles(all));
    c->reject(makeError("third"));
    a->resolve(1);
    EXPECT_EQ(all->error(), second);
    for (const auto& p : {b, c}) {
        p->ignoreUnhandledFailures();
    }
}

TEST(Promises, EmptyInputGivesAnEmptyList)
{
    auto all = Promises::all<int>({});
    // With no inputs there is no later settlement to trigger the result, so the call itself has to
    // bring it about.
    ASSERT_TRUE(settles(all));
    EXPECT_TRUE(all->value()->empty());
}

TEST(WorkQueueCalls, CallSettlesWithTheOutcome)
{
    auto value = callInBackground([] { return 6 * 7; });
    // The exception does not escape on the queue's thread; it becomes the rejection of the
    // returned promise.
    auto failure = call(*WorkQueues::Sequential(), []() -> int { throw std::runtime_error("boom"); });
    failure->ignoreUnhandledFailures();
    ASSERT_TRUE(settles(value));
    ASSERT_TRUE(settles(failure));
    EXPECT_EQ(value->value(), 42);
    EXPECT_EQ(errorDescription(failure->error()), "boom");
}

TEST(WorkQueueCalls, SyncWaitsAndRunsInlineFromItsOwnQueue)
{
    // A single thread is the point here: a nested call that posted its task and waited would wait
    // for the very thread it occupies. Comparing thread ids shows that the task ran in place.
    WorkQueueIOS queue("SyncTest", 1);
    std::atomic<bool> inline_{false};
    auto outer = call(queue, [&] {
        const auto caller = std::this_thread::get_id();
        return sync(queue, WorkQueuePriority::normal, [&] {
            inline_ = std::this_thread::get_id() == caller;
            return 5;
        });
    });
    ASSERT_TRUE(settles(outer));
    EXPECT_EQ(outer->value(), 5);
    EXPECT_TRUE(inline_);

    // Coming from a thread outside the queue, the call waits and still returns the task's value.
    std::thread other([&] { EXPECT_EQ(sync(queue, WorkQueuePriority::high, [] { return 8; }), 8); });
    other.join();
}

TEST(WorkQueueCalls, SyncOnTheMainThreadWarns)
{
    HalvikLogCapture capture;
    WorkQueueIOS queue("SyncFromMain", 1);
    // The warning does not stop the call: it still waits and returns 1.
    EXPECT_EQ(sync(queue, WorkQueuePriority::normal, [] { return 1; }), 1);
    EXPECT_EQ(capture.matching("WorkQueue.sync should not be called on the UI thread").size(), 1u);
}

// Settling and attaching race from many threads; run under ThreadSanitizer.
TEST(Promise, ConcurrentSettlingAndAttaching)
{
    HalvikLogCapture capture;
    constexpr int rounds = 200;
    std::atomic<int> handled{0};
    for (int i = 0; i < rounds; ++i) {
        auto p = Promise<int>::make();
        p->setQueue(WorkQueues::Background());
        // The threads hold the promise by copy, so it lives until the last of them is done with
        // it. Either this one or the rejecting one settles it first, and the other is refused with
        // a warning.
        std::thread resolver([p, i] { p->resolve(i); });
        std::thread rejecter([p] { p->reject(makeError("loser")); });
        std::thread attacher([p, &handled] {
            // Counts once per round whichever side wins: a value runs the first handler and skips
            // the second, an error the other way round. That holds whether the handlers are
            // attached before or after settlement.
            p->then([&handled](const int&) { ++handled; })->failed([&handled](const ErrorValue&) { ++handled; });
            (void)p->state();
            (void)p->value();
        });
        resolver.join();
        rejecter.join();
        attacher.join();
    }
    // Handlers run on the background queue and may finish after the three threads are joined, so
    // their count is waited for. The warnings come from the joined threads, one per round, so 200
    // must already be in the log.
    EXPECT_TRUE(waitUntil([&] { return handled == rounds; }));
    EXPECT_EQ(capture.matching("after it was already settled").size(), std::size_t(rounds));
}
