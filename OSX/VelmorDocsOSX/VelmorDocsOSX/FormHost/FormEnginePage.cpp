#include "OSX/VelmorDocsOSX/VelmorDocsOSX/FormHost/FormEnginePage.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineEventBusSupport.h"

#include "Halvik/Async/PromiseError.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInfo>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

#include <cstdint>
#include <map>
#include <mutex>

namespace VelmorFormHost {

namespace detail {

constexpr const char* engineHost = "engine";
// The version record an engine package carries; the page never needs it.
constexpr const char* manifestName = "versionMetadata.json";

// Serves the files of the engine folder and nothing else.
class EngineSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    EngineSchemeHandler(const QString& folder, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), root_(QFileInfo(folder).canonicalFilePath())
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QString file = fileFor(job->requestUrl());
        if (file.isEmpty() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(source.readAll());
        job->reply(QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8(), body);
    }

private:
    // The file's canonical path when the URL names a file inside the
    // folder, else empty. Decoded segments of "." or ".." are refused
    // outright; the canonical path (symbolic links resolved) must still lie
    // below the folder.
    QString fileFor(const QUrl& url) const
    {
        if (root_.isEmpty() || url.host() != engineHost) {
            return {};
        }
        const QString path = url.path(QUrl::FullyDecoded);
        for (const QString& segment : path.split('/')) {
            if (segment == "." || segment == ".." || segment.contains('\\') || segment.contains(QChar(0))) {
                return {};
            }
        }
        const QFileInfo info(root_ + QDir::cleanPath("/" + path));
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(root_ + "/") || !info.isFile()
            || canonical == root_ + "/" + manifestName) {
            return {};
        }
        return canonical;
    }

    const QString root_;
};

// Lets through only the engine's own scheme: no network, no files.
class EngineOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl& url = info.requestUrl();
        if (url.scheme() != FormEnginePage::scheme || url.host() != engineHost) {
            info.block(true);
        }
    }
};

// WebRTC opens its own UDP and TCP sockets, which the request interceptor
// never sees: every RTC interface goes from each frame's global object
// before any page script runs there, so no page can make a peer connection.
// A frame a script makes starts with an empty document that no injection
// point reaches; its load event comes synchronously as it is inserted, and
// a capturing listener on the parent's document scrubs it there, before
// the script that inserted it goes on. The built-ins it uses are taken
// first, so a page that replaces them later changes nothing.
constexpr const char* noWebRtcScript = R"js((function () {
  'use strict';
  var apply = Reflect.apply, define = Object.defineProperty, namesOf = Object.getOwnPropertyNames;
  var describe = Object.getOwnPropertyDescriptor, startsWith = String.prototype.startsWith;
  var listen = EventTarget.prototype.addEventListener, targetOf = describe(Event.prototype, 'target').get;
  var windowsOf = [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement].map(function (type) {
    return describe(type.prototype, 'contentWindow').get;
  });
  function scrub(w) {
    var names;
    try { names = namesOf(w); } catch (e) { return; }
    for (var i = 0; i < names.length; ++i) {
      var name = names[i];
      if (apply(startsWith, name, ['RTC']) || apply(startsWith, name, ['webkitRTC'])) {
        try { define(w, name, {value: undefined, writable: false, configurable: false, enumerable: false}); } catch (e) {}
      }
    }
    // A load event of an element stops at its document.
    try { apply(listen, w.document, ['load', onLoad, true]); } catch (e) {}
  }
  function onLoad(event) {
    var target = apply(targetOf, event, []);
    // Each getter refuses what is not its kind of element.
    for (var i = 0; i < windowsOf.length; ++i) {
      var child = null;
      try { child = apply(windowsOf[i], target, []); } catch (e) {}
      if (child) { scrub(child); }
    }
  }
  scrub(window);
})();)js";

// Chromium's own refusal of WebRTC's UDP without a proxy, in case a frame
// gets a peer connection before the script above ran in it.
constexpr const char* noWebRtcUdpFlag = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

// The page's end of the web channel, registered as "formHost".
class HostChannelObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(int, const QString&)> onMessage;

public Q_SLOTS:
    void postMessage(int sequence, const QString& message)
    {
        if (onMessage) {
            onMessage(sequence, message);
        }
    }

Q_SIGNALS:
    // hasReply false: no reply (the page reads null).
    void replied(int sequence, bool hasReply, const QString& reply);
};

// The bus as the message queue reads it.
struct BusBox {
    std::mutex mutex;
    std::weak_ptr<Pontrel::FormEngineEventBusSupport> bus;
};

// Runs the script by indirect eval (global scope, as the page runs it) and
// hands back JSON text: {"ok": value} or {"error": what it threw}, so a
// thrown error and a value of the wrong type can be told apart.
QString wrappedScript(const std::string& script)
{
    return QString::fromStdString("(function(){try{var v=(0,eval)(" + Pontrel::toJSString(script)
                                  + ");return JSON.stringify({ok:v===undefined?null:v});}"
                                    "catch(e){return JSON.stringify({error:String(e)});}})()");
}

Halvik::ErrorValue pageError(const std::string& message)
{
    return std::make_exception_ptr(Halvik::PromiseError(message));
}

void runOnGui(std::function<void()> task)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

} // namespace detail

using namespace detail;

struct FormEnginePage::Impl {
    QPointer<QWebEngineProfile> profile;
    QPointer<QWebEnginePage> page;
    QPointer<QWebChannel> channel;
    QPointer<HostChannelObject> host;
    const std::shared_ptr<BusBox> bus = std::make_shared<BusBox>();
    // One at a time, in the order the page posted them.
    const std::shared_ptr<Halvik::WorkQueue> messages = Halvik::WorkQueues::make("Form Engine Messages", 1);

    // Scripts handed to the page whose answer has not come: rejected when
    // the page is released, since Qt drops their callbacks with the page.
    std::mutex pendingMutex;
    std::map<std::uint64_t, std::function<void()>> pending;
    std::uint64_t nextScript = 0;

    std::uint64_t addPending(std::function<void()> reject)
    {
        std::lock_guard<std::mutex> hold(pendingMutex);
        pending.emplace(++nextScript, std::move(reject));
        return nextScript;
    }
    // Whether the script was still waiting (and is no longer).
    bool takePending(std::uint64_t script)
    {
        std::lock_guard<std::mutex> hold(pendingMutex);
        return pending.erase(script) > 0;
    }
    void rejectPending()
    {
        std::map<std::uint64_t, std::function<void()>> waiting;
        {
            std::lock_guard<std::mutex> hold(pendingMutex);
            waiting.swap(pending);
        }
        for (auto& [script, reject] : waiting) {
            reject();
        }
    }

    template <class T, class Convert>
    Halvik::PromisePtr<T> run(const std::shared_ptr<Impl>& self, const std::string& script, Convert convert)
    {
        auto promise = Halvik::Promise<T>::make();
        const auto id = addPending([promise] { promise->reject(pageError("The form engine page was released")); });
        runOnGui([weakSelf = std::weak_ptr<Impl>(self), target = page, id, script = wrappedScript(script), promise,
                  convert] {
            if (!target) {
                // Released: its destructor rejected what was waiting.
                auto impl = weakSelf.lock();
                if (impl && impl->takePending(id)) {
                    promise->reject(pageError("The form engine page was released"));
                }
                return;
            }
            target->runJavaScript(script, [weakSelf, id, promise, convert](const QVariant& result) {
                auto impl = weakSelf.lock();
                if (!impl || !impl->takePending(id)) {
                    return;
                }
                const auto answer = Halvik::JsonValue::parse(result.toString().toStdString(), nullptr, false);
                if (!answer.is_object()) {
                    promise->reject(pageError("The form engine page gave no answer"));
                } else if (const auto error = answer.find("error"); error != answer.end()) {
                    promise->reject(pageError("The script failed: "
                                              + (error->is_string() ? error->get<std::string>() : error->dump())));
                } else {
                    const auto value = answer.find("ok");
                    convert(*promise, value == answer.end() ? Halvik::JsonValue() : *value);
                }
            });
        });
        return promise;
    }
};

void FormEnginePage::registerUrlScheme()
{
    QWebEngineUrlScheme engine(scheme);
    engine.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the engine runs in a secure context; CORS-enabled, so its
    // own scripts may fetch its files. Not local: it gets no file access.
    engine.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(engine);

    // Read when WebEngine starts, after the application exists; the flags
    // the process was given stay.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains(noWebRtcUdpFlag)) {
        flags += QByteArray(flags.isEmpty() ? "" : " ") + noWebRtcUdpFlag;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

FormEnginePage::FormEnginePage(const std::string& engineFolder) : impl_(std::make_shared<Impl>())
{
    auto* profile = new QWebEngineProfile(); // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->installUrlSchemeHandler(scheme, new EngineSchemeHandler(QString::fromStdString(engineFolder), profile));
    profile->setUrlRequestInterceptor(new EngineOnlyInterceptor(profile));

    auto* page = new QWebEnginePage(profile);
    auto* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);

    QWebEngineScript noWebRtc;
    noWebRtc.setName("nowebrtc");
    noWebRtc.setSourceCode(QString::fromUtf8(noWebRtcScript));
    noWebRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noWebRtc.setWorldId(QWebEngineScript::MainWorld);
    noWebRtc.setRunsOnSubFrames(true);
    profile->scripts()->insert(noWebRtc);

    QFile channelScript(":/qtwebchannel/qwebchannel.js");
    if (channelScript.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName("qwebchannel");
        script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        page->scripts().insert(script);
    } else {
        Halvik::Log::error("Qt's web channel script is missing: the engine cannot post messages");
    }

    auto* channel = new QWebChannel(page);
    auto* host = new HostChannelObject(channel);
    channel->registerObject("formHost", host);
    page->setWebChannel(channel);

    host->onMessage = [box = impl_->bus, queue = impl_->messages, target = QPointer<HostChannelObject>(host)](
                          int sequence, const QString& message) {
        queue->perform([box, target, sequence, text = message.toStdString()] {
            std::shared_ptr<Pontrel::FormEngineEventBusSupport> bus;
            {
                std::lock_guard<std::mutex> hold(box->mutex);
                bus = box->bus.lock();
            }
            const auto reply = bus ? bus->dispatchMessageFromFormEngine(text) : std::nullopt;
            runOnGui([target, sequence, reply] {
                if (target) {
                    Q_EMIT target->replied(sequence, reply.has_value(), QString::fromStdString(reply.value_or("")));
                }
            });
        });
    };

    impl_->profile = profile;
    impl_->page = page;
    impl_->channel = channel;
    impl_->host = host;
}

FormEnginePage::~FormEnginePage()
{
    impl_->rejectPending();
    // The page before its profile, on the GUI thread.
    auto release = [page = impl_->page, profile = impl_->profile] {
        delete page.data();
        delete profile.data();
    };
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        release();
    } else {
        runOnGui(release);
    }
}

void FormEnginePage::setEventBus(const std::shared_ptr<Pontrel::FormEngineEventBusSupport>& bus)
{
    std::lock_guard<std::mutex> hold(impl_->bus->mutex);
    impl_->bus->bus = bus;
}

Halvik::PromisePtr<bool> FormEnginePage::load(const std::string& relativePath)
{
    auto loaded = Halvik::Promise<bool>::make();
    QObject::connect(
        impl_->page, &QWebEnginePage::loadFinished, impl_->page, [loaded](bool ok) { loaded->resolve(ok); },
        Qt::SingleShotConnection);
    impl_->page->load(QUrl(QString(scheme) + "://" + engineHost + "/" + QString::fromStdString(relativePath)));
    return loaded;
}

Halvik::PromisePtr<Halvik::JsonValue> FormEnginePage::executeJavascript(const std::string& script)
{
    return impl_->run<Halvik::JsonValue>(impl_, script,
                                         [](auto& promise, const Halvik::JsonValue& value) { promise.resolve(value); });
}

namespace {

template <class T>
void settleAs(Halvik::Promise<T>& promise, const Halvik::JsonValue& value, bool fits, const char* expected)
{
    if (fits) {
        promise.resolve(value.get<T>());
    } else {
        promise.reject(pageError(std::string("The script yielded ") + value.type_name() + ", expected " + expected));
    }
}

} // namespace

Halvik::PromisePtr<Halvik::JsonObject> FormEnginePage::executeJavascriptForObject(const std::string& script)
{
    return impl_->run<Halvik::JsonObject>(impl_, script, [](auto& promise, const Halvik::JsonValue& value) {
        settleAs(promise, value, value.is_object(), "an object");
    });
}

Halvik::PromisePtr<std::string> FormEnginePage::executeJavascriptForString(const std::string& script)
{
    return impl_->run<std::string>(impl_, script, [](auto& promise, const Halvik::JsonValue& value) {
        settleAs(promise, value, value.is_string(), "a string");
    });
}

Halvik::PromisePtr<bool> FormEnginePage::executeJavascriptForBool(const std::string& script)
{
    return impl_->run<bool>(impl_, script, [](auto& promise, const Halvik::JsonValue& value) {
        settleAs(promise, value, value.is_boolean(), "a boolean");
    });
}

} // namespace VelmorFormHost

#include "FormEnginePage.moc"
