#include "Keldar/Interface/ShowDialogEventImpl.h"

#include "Ostrum/Debug/Channel.h"

#include <chrono>

namespace Dialogs {

ShowDialogEventImpl::ShowDialogEventImpl(bool modal, std::string text, std::string caption, DialogButtons buttons,
                                         DialogStyle style)
    : buttons_(buttons)
    , caption_(std::move(caption))
    , modal_(modal)
    , style_(style)
    , text_(std::move(text))
    , resultFuture_(resultPromise_.get_future().share())
{
}

bool ShowDialogEventImpl::hasResult() const
{
    return resultFuture_.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
}

DialogResult ShowDialogEventImpl::getResult() const
{
    return resultFuture_.get();
}

void ShowDialogEventImpl::setResult(DialogResult result)
{
    try {
        resultPromise_.set_value(result);
    } catch (const std::future_error&) {
        ZYR_ERROR("ShowDialogEventImpl", "setting dialog result raised future_error");
    }
}

} // namespace Dialogs
