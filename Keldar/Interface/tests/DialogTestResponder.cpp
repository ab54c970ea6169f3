#include "Keldar/Interface/tests/DialogTestResponder.h"

#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/pointer_cast.hpp>

namespace VelmorTest {

DialogTestResponder::DialogTestResponder(std::deque<Dialogs::DialogResult> script) : script_(std::move(script))
{
    EventBus::sharedInstance().subscribe([this](const EventPtr& event) { onDialog(event); },
                                         handlers_.nextHandlerId(), typeid(Dialogs::ShowDialogEvent));
}

DialogTestResponder::~DialogTestResponder()
{
    // Deliveries look their handler up when they run (on this, the UI
    // thread), so none reaches the responder after this.
    handlers_.unsubscribeAll();
}

void DialogTestResponder::answerNext(Dialogs::DialogResult result)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(result);
}

std::vector<Dialogs::ShowDialogEventPtr> DialogTestResponder::dialogs() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return dialogs_;
}

bool DialogTestResponder::allOnUIThread() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return allOnUIThread_;
}

void DialogTestResponder::onDialog(const EventPtr& event)
{
    const auto dialog = boost::dynamic_pointer_cast<Dialogs::ShowDialogEvent>(event);
    if (!dialog) {
        return;
    }
    bool answer = false;
    Dialogs::DialogResult result{};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        dialogs_.push_back(dialog);
        allOnUIThread_ = allOnUIThread_ && WorkQueue::sharedInstance().currentThreadIsUI();
        if (!script_.empty()) {
            answer = true;
            result = script_.front();
            script_.pop_front();
        }
    }
    if (answer) {
        dialog->setResult(result);
    }
}

} // namespace VelmorTest
