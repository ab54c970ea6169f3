#pragma once
// Dialogs::ShowDialogEventImpl: the request fields and a promise with its
// shared future as the result slot (see ShowDialogEvent.h for the
// guarantees). The fields are written only by the constructor; the promise
// serialises concurrent setResult calls, and any thread may wait.

#include "Keldar/Interface/ShowDialogEvent.h"

#include <future>

namespace Dialogs {

class ShowDialogEventImpl : public ShowDialogEvent {
public:
    ShowDialogEventImpl(bool modal, std::string text, std::string caption, DialogButtons buttons,
                        DialogStyle style);

    std::string getCaption() const override { return caption_; }
    std::string getText() const override { return text_; }
    DialogButtons getButtons() const override { return buttons_; }
    DialogStyle getStyle() const override { return style_; }
    bool isModal() const override { return modal_; }
    bool hasResult() const override;
    DialogResult getResult() const override;
    void setResult(DialogResult result) override;

private:
    const DialogButtons buttons_;
    const std::string caption_;
    const bool modal_;
    const DialogStyle style_;
    const std::string text_;
    std::promise<DialogResult> resultPromise_;
    const std::shared_future<DialogResult> resultFuture_;
};

} // namespace Dialogs
