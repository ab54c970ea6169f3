#pragma once
// FormEngineEventBusSupport: the bridge's end of one open form's engine.
// The host hands every message the engine posts (a JSON object as text) to
// dispatchMessageFromFormEngine, which routes it by "messageName" to a
// handler and returns the handler's reply for the host to pass back; app
// events go the other way as one script each through the host's executor.
// Nothing here throws: a malformed message is logged and answered with no
// reply, and no failure changes the tables.
//
// Links: the bus holds the executor weakly, the "event" handler and every
// dispatcher hold the bus weakly. The tables are written while the bus is
// made and by the form's own set-up, before the host delivers messages;
// routing only reads them, from whatever thread the host calls on.

#include "Halvik/Async/WeakRef.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Pontrel {

class FormEngineEvent;
class FormEngineEventBusSupport;
class JavascriptExecutor;

// One named engine event channel.
class FormEngineDispatcherType {
public:
    virtual ~FormEngineDispatcherType() = default;

    virtual const std::string& eventName() const = 0;
    virtual void setEventName(std::string name) = 0;
    virtual Halvik::WeakRef<FormEngineEventBusSupport> owner() const = 0;
    virtual void setOwner(Halvik::WeakRef<FormEngineEventBusSupport> owner) = 0;
    // Takes the whole "event" message; builds the typed event from "data"
    // and delivers it inside the app only.
    virtual void dispatchFromFormEngine(const Halvik::JsonObject& eventWrapper) = 0;
};

class FormEngineEventBusSupport : public std::enable_shared_from_this<FormEngineEventBusSupport> {
public:
    // Takes the message object; gives the reply text, none for no reply.
    using MessageHandler = std::function<std::optional<std::string>(const Halvik::JsonObject&)>;
    using DispatcherEntry = std::pair<std::string, std::shared_ptr<FormEngineDispatcherType>>;

    virtual ~FormEngineEventBusSupport() = default;
    FormEngineEventBusSupport(const FormEngineEventBusSupport&) = delete;
    FormEngineEventBusSupport& operator=(const FormEngineEventBusSupport&) = delete;

    std::optional<std::string> dispatchMessageFromFormEngine(const std::string& messageString);
    std::optional<std::string> dispatchMessageFromFormEngine(const Halvik::JsonObject& json);
    void dispatchEventFromFormEngine(const Halvik::JsonObject& eventWrapper);
    // Sends the event's JSON, as a string argument, to the engine's
    // dispatcher of that name; nothing when the JSON cannot be written or
    // the executor is gone.
    void dispatchToFormEngine(const std::string& eventName, const FormEngineEvent& event);

    const std::map<std::string, std::shared_ptr<FormEngineDispatcherType>>& dispatchers() const
    {
        return dispatchers_;
    }

    // By message name; a later entry under a name replaces the earlier.
    std::map<std::string, MessageHandler> messageHandlers;

protected:
    explicit FormEngineEventBusSupport(const std::shared_ptr<JavascriptExecutor>& javascriptExecutor);

    // The rest of the construction, once the bus is owned by a shared
    // pointer (the handlers and dispatchers refer to it weakly): the "event"
    // and "log" handlers, then each of the concrete bus's dispatchers under
    // its name, in the order given.
    void registerHandlersAndDispatchers(const std::vector<DispatcherEntry>& members);

private:
    const Halvik::WeakRef<JavascriptExecutor> javascriptExecutor_;
    std::map<std::string, std::shared_ptr<FormEngineDispatcherType>> dispatchers_;
    const Halvik::JsonServicePtr jsonService_;
};

} // namespace Pontrel
