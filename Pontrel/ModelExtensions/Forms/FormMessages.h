#pragma once
// FormMessages: the texts a form defines for the app's own dialogs and
// notices, read from the engine's JSON through the JSON service's decode.
// A missing key or null leaves a text absent; any other non-text value
// fails the whole decoding, as does a top level that is no object.

#include "Halvik/Platform/Json/JsonTypes.h"

#include <optional>
#include <string>

namespace Pontrel {

struct FormMessages {
    std::optional<std::string> submitDialogMessageTitle;
    std::optional<std::string> submitDialogMessageBody;
    std::optional<std::string> submitDialogMessageProceedButton;
    std::optional<std::string> submitDialogMessageCancelButton;
    std::optional<std::string> notSyncedMessage;
    std::optional<std::string> networkUnavailableMessage;
};

// Throws nlohmann's type error for a value of the wrong kind.
void from_json(const Halvik::JsonValue& json, FormMessages& messages);
// The present texts only.
void to_json(Halvik::JsonValue& json, const FormMessages& messages);

} // namespace Pontrel
