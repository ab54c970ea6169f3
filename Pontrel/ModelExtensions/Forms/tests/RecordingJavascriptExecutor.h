#pragma once
// A JavascriptExecutor for unit tests of the forms host: it records every
// script with the operation that ran it and settles each promise at once
// from the answer the test put under the script (a value of the
// operation's type, or an error), else with the type's empty value.
// Any thread may call.

#include "Pontrel/ModelExtensions/Forms/JavascriptExecutor.h"

#include "Halvik/Async/PromiseError.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace PontrelFormsTest {

class RecordingJavascriptExecutor : public Pontrel::JavascriptExecutor {
public:
    enum class Operation { any, object, string, boolean };
    struct Call {
        Operation operation;
        std::string script;
    };
    struct Failure {
        std::string message;
    };
    using Answer = std::variant<Halvik::JsonValue, Failure>;

    void answer(const std::string& script, Answer value)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        answers_[script] = std::move(value);
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }
    std::vector<std::string> scripts() const
    {
        std::vector<std::string> out;
        for (const auto& call : calls()) {
            out.push_back(call.script);
        }
        return out;
    }

    Halvik::PromisePtr<Halvik::JsonValue> executeJavascript(const std::string& script) override
    {
        return run<Halvik::JsonValue>(Operation::any, script, nullptr);
    }
    Halvik::PromisePtr<Halvik::JsonObject> executeJavascriptForObject(const std::string& script) override
    {
        return run<Halvik::JsonObject>(Operation::object, script, Halvik::JsonValue::object());
    }
    Halvik::PromisePtr<std::string> executeJavascriptForString(const std::string& script) override
    {
        return run<std::string>(Operation::string, script, "");
    }
    Halvik::PromisePtr<bool> executeJavascriptForBool(const std::string& script) override
    {
        return run<bool>(Operation::boolean, script, false);
    }

private:
    template <class T>
    Halvik::PromisePtr<T> run(Operation operation, const std::string& script, Halvik::JsonValue fallback)
    {
        Answer found = std::move(fallback);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            calls_.push_back({operation, script});
            if (auto answer = answers_.find(script); answer != answers_.end()) {
                found = answer->second;
            }
        }
        if (auto* failure = std::get_if<Failure>(&found)) {
            return Halvik::Promise<T>::makeRejected(std::make_exception_ptr(Halvik::PromiseError(failure->message)));
        }
        return Halvik::Promise<T>::make(std::get<Halvik::JsonValue>(found).template get<T>());
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, Answer> answers_;
};

} // namespace PontrelFormsTest
