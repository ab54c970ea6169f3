#pragma once
// Tasks that note that they started and then block until the test releases
// them: for seeing how many tasks of a queue run at once. Whatever is still
// blocked when the object goes away is released, so a failing test does not
// leave a queue's threads stuck.

#include <chrono>
#include <functional>
#include <memory>

namespace VelmorTest {

class BlockingTasks {
public:
    BlockingTasks();
    ~BlockingTasks();
    BlockingTasks(const BlockingTasks&) = delete;
    BlockingTasks& operator=(const BlockingTasks&) = delete;

    // A new task; post it to the queue under test.
    std::function<void()> make();
    int started() const;
    // Waits until exactly that many have started (or the time-out passes).
    bool waitUntilStarted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Lets that many blocked tasks return.
    void release(int count = 1);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
