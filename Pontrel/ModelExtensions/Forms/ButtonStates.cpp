/*
 * Reads button descriptions out of the engine's JSON and turns a button's confirmation into an
 * alert. A caller goes from getStates() to a button, from there to confirmation(), and calls
 * show() if that is not null; the promise then tells whether to go on with the action.
 */
#include "Pontrel/ModelExtensions/Forms/ButtonStates.h"

#include "Pontrel/Managers/AlertManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/Managers.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/BaseError.h"

namespace Pontrel {

Halvik::PromisePtr<bool> IConfirmationDialogDetails::show() const
{
    const auto alertManager = ApplicationServices::instance()->managers->alertManager;
    // The defaults replace absent texts; a title that is present but empty is shown as it is.
    const std::string shownTitle = title().value_or("Are you sure?");
    const std::string message = messageBody().value_or("");
    const std::string proceed = proceedButton().value_or("OK");
    const std::string cancel = cancelButton().value_or("Cancel");
    // The button order and the index test below belong together: cancel is passed first, so it is
    // index 0. Swapping the two labels alone would make proceeding reject the promise.
    auto answer = alertManager->showCustomAlert(shownTitle, message, DialogStyle::Plain, {cancel, proceed})
                      ->thenReturn(Halvik::WorkQueues::Main(), [](const AlertResult& result) -> bool {
                          if (result.buttonIndex == 0) {
                              // Throwing inside the continuation is what rejects the promise; a
                              // cancel therefore never arrives as false. An index other than 0
                              // counts as proceeding.
                              throw Halvik::BaseError(std::string(cancelledMessage));
                          }
                          return true;
                      });
    // The caller's plain continuations run on the main thread too, where
    // the user interface that asked can act on the choice.
    answer->setQueue(Halvik::WorkQueues::Main());
    return answer;
}

std::shared_ptr<IConfirmationDialogDetails> FormEngineButtonState::confirmation() const
{
    if (auto object = getObject("confirmation")) {
        return std::make_shared<IConfirmationDialogDetails>(std::move(*object));
    }
    return nullptr;
}

std::vector<std::shared_ptr<FormEngineButtonState>> ButtonStates::getStates() const
{
    std::vector<std::shared_ptr<FormEngineButtonState>> states;
    // A missing "states" loops over an empty array, so the caller gets an empty list and needs no
    // separate check.
    for (const auto& element : getArray("states").value_or(Halvik::JsonArray())) {
        if (element.is_object()) {
            states.push_back(std::make_shared<FormEngineButtonState>(element.get<Halvik::JsonObject>()));
        }
    }
    return states;
}

} // namespace Pontrel
