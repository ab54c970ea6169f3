/*
 * Runs the task before perform() returns, so the caller waits for it.
 */
#include "Halvik/Async/CurrentThreadQueue.h"

#include "Halvik/Async/NoExceptions.h"

namespace Halvik {

void CurrentThreadQueue::perform(Task task)
{
    swallowPlatformExceptions(task);
}

} // namespace Halvik
