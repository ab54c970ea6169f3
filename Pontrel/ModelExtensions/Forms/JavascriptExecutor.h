#pragma once
// JavascriptExecutor: what a host that runs the forms engine's page offers
// the bridge. Each operation runs one script in the page and settles its
// promise with the value of the script's last expression, converted to the
// operation's type; a script that throws, or yields another type, rejects
// it. Any thread may call.

#include "Halvik/Async/Promise.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <string>

namespace Pontrel {

class JavascriptExecutor {
public:
    virtual ~JavascriptExecutor() = default;

    // Commands: every caller ignores the value.
    virtual Halvik::PromisePtr<Halvik::JsonValue> executeJavascript(const std::string& script) = 0;
    virtual Halvik::PromisePtr<Halvik::JsonObject> executeJavascriptForObject(const std::string& script) = 0;
    virtual Halvik::PromisePtr<std::string> executeJavascriptForString(const std::string& script) = 0;
    virtual Halvik::PromisePtr<bool> executeJavascriptForBool(const std::string& script) = 0;
};

// The text as a single-quoted script string literal: backslash, both
// quotes, line feed and carriage return escaped, nothing else. Not a JSON
// encoder: the engine relies on exactly these five.
std::string toJSString(const std::string& text);

} // namespace Pontrel
