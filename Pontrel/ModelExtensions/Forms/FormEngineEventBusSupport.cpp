/*
 * Routes messages between a form's engine and the app. Incoming text is parsed, matched by
 * "messageName" to a handler, and for "event" matched again by "eventName" to a dispatcher, which
 * builds the typed event. Outgoing events are written as JSON, quoted as a JavaScript string and
 * run as a script. The lookups use find(), so an unknown name adds no entry to the tables.
 */
#include "Pontrel/ModelExtensions/Forms/FormEngineEventBusSupport.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineEvents.h"
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogMessage.h"
#include "Pontrel/ModelExtensions/Forms/JavascriptExecutor.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/Managers.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"

namespace Pontrel {

namespace {

// A message as text for a log line; never throws on bad UTF-8.
std::string messageText(const Halvik::JsonObject& json)
{
    return Halvik::JsonValue(json).dump(-1, ' ', false, Halvik::JsonValue::error_handler_t::replace);
}

Halvik::JsonServicePtr servicesJsonService()
{
    const auto& services = ApplicationServices::instance()->platformServices;
    return services ? services->jsonService() : nullptr;
}

} // namespace

// Makes a single-quoted JavaScript literal that evaluates back to the same text. For example,
// {"a":1} becomes '{\"a\":1}'. A backslash must be doubled, or JavaScript would consume the
// escapes that belong to the JSON: the two characters \n inside a JSON string would reach the
// engine's parser as a real line break.
std::string toJSString(const std::string& text)
{
    // One pass gives what the five replacements in turn (backslash first)
    // give: none of them introduces a character a later one replaces.
    std::string quoted;
    // The 2 covers the enclosing quotes; escapes may still make the string grow.
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (const char c : text) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '\'': quoted += "\\'"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        default: quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

// The JSON service is fetched once and kept for the life of the bus. A bus built while there are
// no platform services stays without one: it then answers text messages with no reply and sends
// nothing to the engine.
FormEngineEventBusSupport::FormEngineEventBusSupport(const std::shared_ptr<JavascriptExecutor>& javascriptExecutor)
    : javascriptExecutor_(javascriptExecutor), jsonService_(servicesJsonService())
{
}

void FormEngineEventBusSupport::registerHandlersAndDispatchers(const std::vector<DispatcherEntry>& members)
{
    // The bus owns this table, so a handler holding the bus strongly would form a cycle and keep
    // it alive forever. After the bus has gone, the message is dropped silently.
    messageHandlers["event"] = [weakBus = weak_from_this()](const Halvik::JsonObject& json) -> std::optional<std::string> {
        if (auto bus = weakBus.lock()) {
            bus->dispatchEventFromFormEngine(json);
        }
        return std::nullopt;
    };
    messageHandlers["log"] = [](const Halvik::JsonObject& json) -> std::optional<std::string> {
        // The message is captured by copy because the work may run after the caller's object is
        // gone. The managers are looked up when the work runs, and the entry is dropped if there
        // is no log manager.
        Halvik::runInBackground([json] {
            const auto& managers = ApplicationServices::instance()->managers;
            if (managers && managers->formLogManager) {
                managers->formLogManager->log(std::make_shared<FormLogMessage>(json));
            }
        });
        return std::nullopt;
    };
    const Halvik::WeakRef<FormEngineEventBusSupport> self(weak_from_this());
    for (const auto& [name, dispatcher] : members) {
        // Name and owner are set before the dispatcher enters the table. Without an owner, its
        // dispatch() would reach the app's subscribers but not the engine.
        dispatcher->setEventName(name);
        dispatcher->setOwner(self);
        dispatchers_[name] = dispatcher;
    }
}

std::optional<std::string> FormEngineEventBusSupport::dispatchMessageFromFormEngine(const std::string& messageString)
{
    // A missing JSON service takes the same path as text that does not parse.
    auto json = jsonService_ ? jsonService_->parse(messageString) : std::nullopt;
    if (!json) {
        Halvik::Log::error("Unexpected error parsing json from event. Json: " + messageString);
        return std::nullopt;
    }
    return dispatchMessageFromFormEngine(*json);
}

// An event message looks like {"messageName":"event","eventName":"onSaveRequested","data":{...}}:
// "messageName" selects the handler here, and the other two keys are read further down the path.
std::optional<std::string> FormEngineEventBusSupport::dispatchMessageFromFormEngine(const Halvik::JsonObject& json)
{
    const auto name = json.find("messageName");
    if (name == json.end() || !name->second.is_string()) {
        Halvik::Log::error("Message unexpectly had no messageName. Json: " + messageText(json));
        return std::nullopt;
    }
    const auto& messageName = name->second.get_ref<const std::string&>();
    const auto handler = messageHandlers.find(messageName);
    // The table is public, so an entry may hold an empty function; calling one would throw
    // std::bad_function_call.
    if (handler == messageHandlers.end() || !handler->second) {
        Halvik::Log::error("Could not find a message handler for messageName=" + messageName
                           + ". Json: " + messageText(json));
        return std::nullopt;
    }
    return handler->second(json);
}

void FormEngineEventBusSupport::dispatchEventFromFormEngine(const Halvik::JsonObject& eventWrapper)
{
    const auto name = eventWrapper.find("eventName");
    if (name == eventWrapper.end() || !name->second.is_string()) {
        Halvik::Log::error("Event had no name");
        return;
    }
    const auto& eventName = name->second.get_ref<const std::string&>();
    const auto dispatcher = dispatchers_.find(eventName);
    if (dispatcher == dispatchers_.end()) {
        Halvik::Log::error("Could not find dispatcher for " + eventName);
        return;
    }
    // The whole wrapper is passed on, since the dispatcher takes "data" out itself and logs when
    // it is not an object.
    dispatcher->second->dispatchFromFormEngine(eventWrapper);
}

void FormEngineEventBusSupport::dispatchToFormEngine(const std::string& eventName, const FormEngineEvent& event)
{
    const auto text = jsonService_ ? jsonService_->stringify(event.json()) : std::nullopt;
    if (!text) {
        return;
    }
    // The event name goes into the script unquoted, as a property path, so it must be a valid
    // JavaScript identifier; the registered names are, being C++ member names. An event with an
    // empty object under onFormCloseRequested gives
    // formEngine.eventBus.onFormCloseRequested.dispatchFromApp('{}').
    const auto script = "formEngine.eventBus." + eventName + ".dispatchFromApp(" + toJSString(*text) + ")";
    // The executor is held strongly during the call. The script's outcome is not passed back, so
    // the caller cannot tell whether the engine took the event.
    if (auto executor = javascriptExecutor_.value()) {
        executor->executeJavascript(script)->ignoreUnhandledFailures();
    }
}

} // namespace Pontrel
