/*
 * Maps six optional texts to and from JSON through one field visitor, so reading and writing share
 * the same keys. from_json passes a lambda that fills a field, to_json one that writes it; a text
 * added to the struct needs its own line in the visitor to take part in either.
 */
#include "Pontrel/ModelExtensions/Forms/FormMessages.h"

#include <utility>

namespace Pontrel {

namespace {

// The fields in their decoding order.
template <class M, class F>
void eachMessageField(M& messages, F&& visit)
{
    visit("submitDialogMessageTitle", messages.submitDialogMessageTitle);
    visit("submitDialogMessageBody", messages.submitDialogMessageBody);
    visit("submitDialogMessageProceedButton", messages.submitDialogMessageProceedButton);
    visit("submitDialogMessageCancelButton", messages.submitDialogMessageCancelButton);
    visit("notSyncedMessage", messages.notSyncedMessage);
    visit("networkUnavailableMessage", messages.networkUnavailableMessage);
}

} // namespace

void from_json(const Halvik::JsonValue& json, FormMessages& messages)
{
    if (!json.is_object()) {
        throw nlohmann::json::type_error::create(302, "form messages must be an object", &json);
    }
    // The texts are gathered in a local value and moved out at the end: if the third key holds a
    // number, get throws and the caller's messages stay as they were.
    FormMessages read;
    eachMessageField(read, [&](const char* key, std::optional<std::string>& field) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) {
            return;
        }
        field = found->get<std::string>();
    });
    messages = std::move(read);
}

void to_json(Halvik::JsonValue& json, const FormMessages& messages)
{
    json = Halvik::JsonObject();
    eachMessageField(messages, [&](const char* key, const std::optional<std::string>& field) {
        if (field) {
            json[key] = *field;
        }
    });
}

} // namespace Pontrel
