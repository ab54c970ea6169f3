/*
 * Subscribes to dialog events on the shared event bus for the object's lifetime and sets each
 * dialog's result from its button set alone, through answerFor. The handler passes the work to the
 * UI thread, where the result is set.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/HeadlessDialogs.h"

#include "Keldar/Interface/ShowDialogEvent.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/pointer_cast.hpp>

namespace {

constexpr const char* kHeadlessDialogsChannel = "ApplicationIOS";

void answer(const Dialogs::ShowDialogEventPtr& dialog)
{
    ZYR_WARN(kHeadlessDialogsChannel, "No user to answer the dialog \"{0}\": declined", dialog->getCaption());
    dialog->setResult(HeadlessDialogs::answerFor(dialog->getButtons()));
}

} // namespace

HeadlessDialogs::HeadlessDialogs()
{
    EventBus::sharedInstance().subscribe(
        [](const EventPtr& event) {
            const Dialogs::ShowDialogEventPtr dialog = boost::dynamic_pointer_cast<Dialogs::ShowDialogEvent>(event);
            if (dialog) {
                // The lambda holds the dialog, not this object, so a queued answer does not depend
                // on handlers_ still existing.
                WorkQueue::sharedInstance().performOnUIThreadOrNow([dialog] { answer(dialog); });
            }
        },
        handlers_.nextHandlerId(), typeid(Dialogs::ShowDialogEvent));
}

HeadlessDialogs::~HeadlessDialogs()
{
    handlers_.unsubscribeAll();
}

Dialogs::DialogResult HeadlessDialogs::answerFor(Dialogs::DialogButtons buttons)
{
    switch (buttons) {
    case Dialogs::DialogButtons::OK:
        return Dialogs::DialogResult::OK;
    case Dialogs::DialogButtons::YesNo:
        return Dialogs::DialogResult::No;
    case Dialogs::DialogButtons::OKCancel:
    case Dialogs::DialogButtons::YesNoCancel:
        // Both sets with a Cancel button fall out to the return below, as would an unlisted value.
        break;
    }
    return Dialogs::DialogResult::Cancel;
}
