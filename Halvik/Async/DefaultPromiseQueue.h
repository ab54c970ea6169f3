#pragma once
// The queue every promise posts its handlers to unless told otherwise: one
// process-wide serial queue, "Request Promise Queue", made through the
// platform factory on first use. Any thread.

#include "Halvik/Async/WorkQueue.h"

#include <memory>

namespace Halvik {

const std::shared_ptr<WorkQueue>& DefaultPromiseQueue();

} // namespace Halvik
