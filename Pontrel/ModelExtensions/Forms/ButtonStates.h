#pragma once
// The engine's button states: a group (ButtonStates), one button
// (FormEngineButtonState) and the confirmation a button may ask for first
// (IConfirmationDialogDetails), which can show itself as an alert.

#include "Halvik/Async/Promise.h"
#include "Halvik/Platform/Json/JsonWrapper.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

class IConfirmationDialogDetails : public Halvik::JsonWrapper {
public:
    static constexpr const char* cancelledMessage = "Action was cancelled";

    IConfirmationDialogDetails() = default;
    explicit IConfirmationDialogDetails(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    std::optional<std::string> title() const { return getString("title"); }
    std::optional<std::string> messageBody() const { return getString("messageBody"); }
    std::optional<std::string> proceedButton() const { return getString("proceedButton"); }
    std::optional<std::string> cancelButton() const { return getString("cancelButton"); }

    // One alert, cancel first and proceed second. Fulfilled with true when
    // the user proceeds; rejected with a BaseError (cancelledMessage) when
    // the user cancels. The answer is mapped on the main thread, after the
    // alert closed, and continuations attached without a queue run there
    // too. Any thread.
    Halvik::PromisePtr<bool> show() const;
};

class FormEngineButtonState : public Halvik::JsonWrapper {
public:
    FormEngineButtonState() = default;
    explicit FormEngineButtonState(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    std::optional<std::string> id() const { return getString("id"); }
    std::optional<std::string> actionId() const { return getString("id"); }
    bool visible() const { return getBool("visible").value_or(false); }
    std::optional<std::string> text() const { return getString("text"); }
    bool readonly() const { return getBool("readonly").value_or(false); }
    bool formMustBeValid() const { return getBool("formMustBeValid").value_or(false); }
    std::optional<std::string> style() const { return getString("style"); }
    // A new wrapper on every read; none unless "confirmation" is an object.
    std::shared_ptr<IConfirmationDialogDetails> confirmation() const;
};

class ButtonStates : public Halvik::JsonWrapper {
public:
    ButtonStates() = default;
    explicit ButtonStates(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    // The objects of "states" in order, others skipped.
    std::vector<std::shared_ptr<FormEngineButtonState>> getStates() const;
};

} // namespace Pontrel
