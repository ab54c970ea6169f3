#pragma once
// FormEnginePage: a view-less Qt WebEngine page that runs a forms engine and
// is its JavascriptExecutor. Scripts may come from any thread: each is
// handed to the GUI thread and its promise settles from the page's answer
// (an object, a text or a boolean as the operation asks; a script that
// throws or yields another type rejects with an error that says so).
//
// Messages the engine posts through the web channel ("formHost".postMessage
// with a sequence number and the text) go to a serial queue of the page's
// own, never the GUI thread, since a handler may wait long for a download;
// the queue calls the event bus and its reply goes back through the
// channel's "replied" signal with the same number (and whether there is
// one: the page reads null for none), in order.
//
// Confinement: an off-the-record profile; pages only from the private
// scheme, which serves the files of one engine folder (never a path that
// leaves it, never the engine's manifest); every other scheme and all
// network access are refused, and local content may read neither file nor
// remote URLs. WebRTC, whose sockets no request interceptor sees, is not
// offered to any frame, and Chromium refuses its UDP besides. Chromium's
// sandbox stays as the process has it.
//
// Made and released on the GUI thread's behalf: the Qt objects live there
// and are deleted there, whichever thread drops the last reference.
// No Qt WebEngine header is included here.

#include "Pontrel/ModelExtensions/Forms/JavascriptExecutor.h"

#include "Halvik/Async/Promise.h"

#include <memory>
#include <string>

namespace Pontrel {
class FormEngineEventBusSupport;
}

namespace VelmorFormHost {

class FormEnginePage : public Pontrel::JavascriptExecutor {
public:
    // The private scheme's name; its URLs are scheme://engine/<path>.
    static constexpr const char* scheme = "velmorengine";
    // Registers the private scheme with Qt WebEngine and adds Chromium's
    // refusal of WebRTC's unproxied UDP to the process's WebEngine flags.
    // Must run before the QApplication exists, as Qt requires; once per
    // process.
    static void registerUrlScheme();

    // On the GUI thread. engineFolder: the folder the scheme serves.
    explicit FormEnginePage(const std::string& engineFolder);
    ~FormEnginePage() override;
    FormEnginePage(const FormEnginePage&) = delete;
    FormEnginePage& operator=(const FormEnginePage&) = delete;

    // Where the engine's messages go; held weakly. Set it before the page
    // posts messages; a message without a bus gets a null reply.
    void setEventBus(const std::shared_ptr<Pontrel::FormEngineEventBusSupport>& bus);

    // Loads the page at the path inside the engine folder; true once it
    // finished loading, false when it failed. GUI thread.
    Halvik::PromisePtr<bool> load(const std::string& relativePath);

    Halvik::PromisePtr<Halvik::JsonValue> executeJavascript(const std::string& script) override;
    Halvik::PromisePtr<Halvik::JsonObject> executeJavascriptForObject(const std::string& script) override;
    Halvik::PromisePtr<std::string> executeJavascriptForString(const std::string& script) override;
    Halvik::PromisePtr<bool> executeJavascriptForBool(const std::string& script) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace VelmorFormHost
