#include "Keldar/Server/RequestClosedOnce.h"

#include <boost/make_shared.hpp>

#include <atomic>

void whenRequestClosed(const RequestPtr& request, std::function<void(const RequestPtr&)> settle)
{
    const auto settled = boost::make_shared<std::atomic<bool>>(false);
    const auto once = [settled, settle = std::move(settle)](const RequestPtr& closed) {
        if (!settled->exchange(true)) {
            settle(closed);
        }
    };
    const auto hasClosed = [&request] {
        const Request::Status status = request->getStatus();
        return status == Request::goodClosed || status == Request::badClosed;
    };
    if (!hasClosed()) {
        request->getSignals().closed.connect(once, boost::signals2::at_back);
    }
    if (hasClosed()) {
        once(request);
    }
}
