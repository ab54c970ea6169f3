/*
 * Makes the event queue once and never deletes its holder, so static destruction does not release
 * it.
 */
#include "Halvik/Async/EventDispatcher.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

const std::shared_ptr<WorkQueue>& defaultEventQueue()
{
    static const auto* queue = new std::shared_ptr<WorkQueue>(Platform::Factory().makeWorkQueue("Event Queue", 4));
    return *queue;
}

} // namespace Halvik
