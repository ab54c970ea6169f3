#pragma once
// AlertResult: which button of an alert was chosen. Made by the alert
// manager from the platform's response: the button's position in the
// request's list, its text as the request passed it (empty when the
// position lies outside the list) and the standard answer that text stands
// for (4, none, for any other text).

#include "Pontrel/generated/Wrappers/Enums.h"

#include <cstdint>
#include <string>

namespace Pontrel {

class AlertResult {
public:
    // The standardButton of a text that is none of the four standard texts.
    static constexpr DialogResult noStandardButton = static_cast<DialogResult>(4);

    AlertResult(std::int64_t buttonIndex, std::string buttonText, DialogResult standardButton)
        : buttonIndex(buttonIndex), buttonText(std::move(buttonText)), standardButton(standardButton)
    {
    }

    bool isOk() const { return standardButton == DialogResult::OK; }
    bool isCancel() const { return standardButton == DialogResult::Cancel; }
    bool isYes() const { return standardButton == DialogResult::Yes; }
    bool isNo() const { return standardButton == DialogResult::No; }

    std::int64_t buttonIndex;
    std::string buttonText;
    DialogResult standardButton;
};

} // namespace Pontrel
