#include "Keldar/Interface/ShowDialogEvent.h"

#include "Keldar/Interface/ShowDialogEventImpl.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

namespace Dialogs {

ShowDialogEventPtr ShowDialogEvent::make(bool modal, const std::string& text, const std::string& caption,
                                         DialogButtons buttons, DialogStyle style)
{
    return boost::make_shared<ShowDialogEventImpl>(modal, text, caption, buttons, style);
}

ShowDialogEventPtr ShowDialogEvent::makeAndRaise(bool modal, const std::string& text, const std::string& caption,
                                                 DialogButtons buttons, DialogStyle style)
{
    ShowDialogEventPtr event = make(modal, text, caption, buttons, style);
    EventBus::sharedInstance().raise(event, EventBus::getEventId(typeid(ShowDialogEvent)), DispatchType::UIThread);
    return event;
}

} // namespace Dialogs
