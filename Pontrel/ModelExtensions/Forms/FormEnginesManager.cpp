/*
 * Prepares the forms engine for a library. A request resolves the library to an engine document,
 * derives the folder name from its title, drops an outdated folder, unpacks a verified archive and
 * checks versions; at several points it switches to the packaged engine instead. The steps pass
 * one result object along and depend on the name and page path set by earlier ones. Steps signal
 * failure by throwing, and locateFormEngine turns that into the result's error. A second path, run
 * when libraries have finished synchronising, deletes folders that no library's engine title
 * accounts for.
 */
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"

#include "Pontrel/ModelExtensions/Forms/FormEnginePackage.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_Libraries.h"
#include "Pontrel/generated/Wrappers/ServerModel_LibraryFormsConfiguration.h"
#include "Pontrel/generated/Wrappers/Support.h"
#include "Pontrel/generated/Wrappers/Sync.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Async/Lock.h"
#include "Halvik/Async/LockFactory.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace Pontrel {

namespace {

std::string enginesFolderPath()
{
    return DataPaths::getFormEnginesPath().path();
}

bool isFolderAt(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool isRegularFileAt(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool titleEndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction is unsigned: for "zip" and ".zip", 3 - 4
    // would wrap round to a huge offset.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Milliseconds since 1970 of the folder's modification; 0 when unreadable.
std::int64_t folderModifiedMillis(const fs::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return 0;
    }
    // 12 s and 345678901 ns give 12000 + 345 = 12345, the unit deleteIfOldEngine compares with the
    // document's time.
    return std::int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// Holds the lock for a scope, releasing it on every way out.
class HeldEngineLock {
public:
    explicit HeldEngineLock(Halvik::Lock& lock) : lock_(lock) { lock_.unbalancedLock(); }
    ~HeldEngineLock() { lock_.unbalancedUnlock(); }
    HeldEngineLock(const HeldEngineLock&) = delete;
    HeldEngineLock& operator=(const HeldEngineLock&) = delete;

private:
    Halvik::Lock& lock_;
};

} // namespace

// What tasks and subscriptions reach the manager through: they hold it
// weakly and run while the manager is not being destroyed.
class FormEnginesManager::State {
public:
    explicit State(FormEnginesManager& owner) : owner_(&owner) {}

    template <class F>
    void withOwner(F&& body)
    {
        // Shared, so several tasks may be inside the manager together. The lock is held for the
        // whole body, which must therefore not destroy the manager: forget would wait for it
        // without end.
        std::shared_lock<std::shared_mutex> hold(mutex_);
        if (owner_) {
            body(*owner_);
        }
    }
    void forget()
    {
        // Taking the lock exclusively waits for bodies that are already running. Once this
        // returns, no later withOwner call reaches the manager.
        std::unique_lock<std::shared_mutex> hold(mutex_);
        owner_ = nullptr;
    }

private:
    std::shared_mutex mutex_;
    FormEnginesManager* owner_;
};

FormEnginesManager::FormEnginesManager(ApplicationServices& app)
    : HoldsApplicationServices(app), lock(Halvik::LockFactory::makeRecursiveLock()),
      state_(std::make_shared<State>(*this))
{
    const std::weak_ptr<State> weak = state_;
    // The task can start before the constructor has finished. It relies on the base class, lock
    // and state_, which are all initialised by now. Capturing the state weakly keeps a queued task
    // from prolonging its life.
    Halvik::runInBackground([weak] {
        if (const auto state = weak.lock()) {
            state->withOwner([](FormEnginesManager& manager) {
                const auto device = manager.app.getDeviceInfo();
                if (device && device->isVelmorForms()) {
                    // The result is thrown away; the call is made for its effect, having the
                    // packaged engine in place before a form asks for it.
                    FormEngineSearchResult scratch = manager.newResult();
                    manager.useLocalFormEngine(scratch);
                }
            });
        }
    });
    if (app.eventBus) {
        subscriptions_.subscribe(app.eventBus->librariesDone(), [weak](const std::shared_ptr<LibrariesDone>&) {
            if (const auto state = weak.lock()) {
                state->withOwner([](FormEnginesManager& manager) {
                    if (const auto store = manager.app.getDataStore()) {
                        manager.cleanUpUnused(store);
                    }
                });
            }
        });
    }
}

FormEnginesManager::~FormEnginesManager()
{
    // Subscriptions end first so that no new events come in, then forget waits for work under way.
    // Both must happen here in the body, while lock and the other members that work uses still
    // exist.
    subscriptions_.unsubscribeAll();
    state_->forget();
}

const std::shared_ptr<VersionNumber>& FormEnginesManager::minimumSdkVersion()
{
    static const std::shared_ptr<VersionNumber> version = VersionNumber::read("5.3.0.0");
    return version;
}

std::string FormEnginesManager::localName() const
{
    // The name carries the version, so a new program version gets its own copy, and the previous
    // version's folder no longer counts as the local one in cleanUpUnused.
    if (const auto device = app.getDeviceInfo()) {
        const std::string version = device->getApplicationVersion();
        if (!version.empty()) {
            return version;
        }
    }
    return "LOCAL";
}

FormEngineSearchResult FormEnginesManager::newResult() const
{
    // Without platform services the result has no JSON service and so never finds a version
    // record, which makes checkEngineVersion choose the packaged engine.
    return FormEngineSearchResult(enginesFolderPath(), app.platformServices ? app.platformServices->jsonService() : nullptr);
}

// Null and a throw mean different things to callers. Null says the library names no engine, so the
// packaged one serves; a throw says the answer could not be found or the named engine is
// unavailable, and no fallback is made.
std::shared_ptr<Node> FormEnginesManager::getFormEngineNode(const std::shared_ptr<NodeID>& formLibrary)
{
    const auto store = app.getDataStore();
    if (!store) {
        throw FormEngineError("Could not get datastore", nullptr);
    }
    const auto libraries = store->getSyncLibraries();
    const auto record = libraries && formLibrary ? libraries->getLibraryDTO(formLibrary) : nullptr;
    if (!record) {
        throw FormEngineError("Could not get form configuration", nullptr);
    }
    const auto configuration = record->getFormsConfiguration();
    if (!configuration) {
        return nullptr;
    }
    const std::int64_t engineId = configuration->getFormEngineNodeId();
    // An id of 0 stands for "no engine named", just like a missing configuration.
    if (engineId == 0) {
        return nullptr;
    }
    const auto factory = store->getNodeFactory();
    const auto node = factory ? factory->getNode(NodeID::makeChannelNodeID(engineId)) : nullptr;
    if (!node) {
        throw FormEngineError("Form Engine not available", nullptr);
    }
    return node;
}

FormEngineSearchResult FormEnginesManager::locateFormEngine(const std::shared_ptr<NodeID>& formLibrary)
{
    FormEngineSearchResult ret = newResult();
    try {
        const auto engineNode = getFormEngineNode(formLibrary);
        if (!engineNode) {
            useLocalFormEngine(ret);
        } else {
            if (engineNode->needsSync()) {
                throw FormEngineError("Form Engine not yet synced", nullptr);
            }
            // The order is fixed. The name comes first because engineFolder is built from it; the
            // outdated folder must go before extraction, which would otherwise accept it as
            // present; the page path must be set before the version check, which finds the version
            // record relative to it. A title "forms-6.1.zip" leads to the folder forms-6.1 and the
            // page forms-6.1/html/form.html.
            getNameFromEngineFileName(ret, engineNode);
            deleteIfOldEngine(ret, engineNode);
            extractEngineIfNotPresent(ret, engineNode);
            ret.formHtmlPath = filePath((fs::path(enginesFolderPath()) / ret.name / "html" / "form.html").string());
            checkEngineVersion(ret);
        }
        // Tested for both branches, since useLocalFormEngine records a failed copy without
        // throwing and may also have replaced the path set above.
        if (!isRegularFileAt(ret.formHtmlPath->path())) {
            throw FormEngineError("Form html page not found", nullptr);
        }
        ret.ready = true;
        Halvik::Log::debug("Form engine " + ret.name + " ready at " + ret.engineFolder()->path());
        return ret;
    } catch (const FormEngineError& error) {
        ret.error = error;
    } catch (...) {
        ret.error = FormEngineError(Halvik::errorDescription(std::current_exception()), nullptr);
    }
    // Resets the flag in case something after it was set, such as the logging, threw.
    ret.ready = false;
    Halvik::Log::warning("Form engine preparation failed: " + ret.error->Message().value_or("Unknown error"));
    return ret;
}

void FormEnginesManager::getNameFromEngineFileName(FormEngineSearchResult& ret, const std::shared_ptr<Node>& engineNode)
{
    const std::string title = engineNode->getTitle();
    const std::string last = title.substr(title.rfind('/') == std::string::npos ? 0 : title.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    const std::string name = dot == std::string::npos ? last : last.substr(0, dot);
    // A title of ".zip" has its last dot at 0, which leaves an empty name. The engine path would
    // then be the engines folder itself, and deleteIfOldEngine could remove every engine.
    if (!titleEndsWith(title, ".zip") || name.empty()) {
        throw FormEngineError("Invalid engine filename", nullptr);
    }
    // The name becomes a path component, so separators and parent steps are refused. The whole
    // title is searched, so "a/b.zip" fails although the part after the slash would pass, and so
    // does "a..b.zip".
    for (const char* symbol : {"..", "/", ":", "\\"}) {
        if (title.find(symbol) != std::string::npos) {
            throw FormEngineError("Invalid symbols in engine filename", nullptr);
        }
    }
    // The folder must be named exactly as the title without ".zip": deleteEnginesNotInUse adds
    // that ending again to recognise engines in use.
    ret.name = name;
}

void FormEnginesManager::deleteIfOldEngine(FormEngineSearchResult& ret, const std::shared_ptr<Node>& engineNode)
{
    const HeldEngineLock held(*lock);
    const fs::path folder = ret.engineFolder()->path();
    // Equal times keep the folder; a folder at 1000 against a document at 2000 is removed. An
    // unreadable time counts as 0 and so is older than any document with a positive time.
    if (!isFolderAt(folder) || folderModifiedMillis(folder) >= engineNode->getBinaryLastModifiedTime()) {
        return;
    }
    Halvik::Log::debug("Form Engine is out of date; deleting and re-extracting");
    std::error_code ec;
    fs::remove_all(folder, ec);
    // A partly removed folder must not go on to be used, so the request ends here.
    if (ec) {
        throw FormEngineError("Couldn't remove outdated engine", nullptr);
    }
}

void FormEnginesManager::extractEngineIfNotPresent(FormEngineSearchResult& ret, const std::shared_ptr<Node>& engineNode)
{
    const fs::path folder = ret.engineFolder()->path();
    // Looked at without the lock to spare the usual case the decryption. A folder whose contents
    // don't match its manifest counts as absent and is unpacked again.
    if (isFolderAt(folder) && FormEnginePackage::matchesManifest(folder)) {
        return;
    }
    const auto data = engineNode->getNodeDataPtr();
    if (!data) {
        throw FormEngineError("Could not get node data", nullptr);
    }
    // The digest the download checked against the server's entity tag.
    std::optional<std::string> recorded;
    // Each lookup may come back empty; the digest then stays absent, and verify is told so by an
    // empty optional.
    if (const auto store = app.getDataStore()) {
        if (const auto factory = store->getNodeDataFactory()) {
            if (const auto info = factory->getNodeDataInfoIfFileAndDataExist(engineNode)) {
                recorded = info->getDataHash();
            }
        }
    }
    const auto copy = TemporaryNonsecureFile::make(data->getReadPath(), ret.name + ".zip", engineNode->getID());
    if (!copy || !copy->createNonsecureFile()) {
        throw FormEngineError("Could not get node data", nullptr);
    }
    const fs::path archive = copy->getNonsecureFilePath().path();
    FormEnginePackage::verify(archive, recorded, FormEnginePackageLimits::fromSettings());

    const HeldEngineLock held(*lock);
    // Another request may have finished the same engine while this one was verifying; unpacking
    // again would replace files already handed out.
    if (isFolderAt(folder) && FormEnginePackage::matchesManifest(folder)) {
        return;
    }
    try {
        FormEnginePackage::unpack(archive, enginesFolderPath(), ret.name);
    } catch (...) {
        // The cause goes into the message as text and is also kept as the nested exception.
        throw FormEngineError("Failed to unzip FormEngine: " + Halvik::errorDescription(std::current_exception()),
                              std::current_exception());
    }
}

void FormEnginesManager::checkEngineVersion(FormEngineSearchResult& ret)
{
    // This is a reference into ret, and useLocalFormEngine clears what it refers to. That is why
    // each fallback returns at once, and why the old name is logged before the call that
    // overwrites it.
    const auto& metadata = ret.getVersionMetadata();
    if (!metadata) {
        Halvik::Log::warning("Ignoring old Form Engine: " + ret.name);
        useLocalFormEngine(ret);
        return;
    }
    const auto version = metadata->versionNum();
    if (version && version->isLessThan(minimumSdkVersion())) {
        Halvik::Log::warning("Ignoring old Form Engine: " + ret.name);
        useLocalFormEngine(ret);
        return;
    }
    const auto device = app.getDeviceInfo();
    const auto program = device ? device->getApplicationVersionNumber() : nullptr;
    const auto minimum = metadata->minimumAppVersionNum();
    // Comes after the minimum-engine test, so an engine too old to use falls back and does not ask
    // for an upgrade. If either version is unknown, the engine is accepted.
    if (program && minimum && program->isLessThan(minimum)) {
        throw FormEngineError("Please upgrade the app to use this form.", nullptr);
    }
}

void FormEnginesManager::useLocalFormEngine(FormEngineSearchResult& ret)
{
    const std::string name = localName();
    const fs::path engines = enginesFolderPath();
    const fs::path target = engines / name;
    ret.name = name;
    ret.formHtmlPath = filePath((target / "html" / "form.html").string());
    // A record cached from a synchronised engine would otherwise be reported as the packaged
    // engine's.
    ret.versionMetadata.reset();
    // A copy cut short (no page or no matching manifest) is replaced.
    const auto intact = [&] { return isRegularFileAt(target / "html" / "form.html") && FormEnginePackage::matchesManifest(target); };
    if (isFolderAt(target) && intact()) {
        return;
    }
    const HeldEngineLock held(*lock);
    if (isFolderAt(target) && intact()) {
        return;
    }
    Halvik::Log::debug("Copying default form engine to " + target.string());
    try {
        const std::string page = DataPaths::getLocalFormEnginePath().path();
        if (page.empty()) {
            throw FormEngineError("The packaged form engine is missing", nullptr);
        }
        // The page lies at root/html/form.html, so two parent steps give the engine's root, which
        // is copied under the local name.
        FormEnginePackage::copyFolder(fs::path(page).parent_path().parent_path(), engines, name);
    } catch (...) {
        const auto cause = std::current_exception();
        Halvik::Log::error("Error copying default form engine", cause);
        ret.error = FormEngineError("Error copying default form engine", cause);
        std::error_code ec;
        // Clears away what the failed copy left. Errors are ignored, as the intact test turns down
        // an incomplete folder next time.
        fs::remove_all(target, ec);
    }
}

bool FormEnginesManager::isFormEngineSynced(const std::shared_ptr<NodeID>& formLibrary)
{
    try {
        const auto node = getFormEngineNode(formLibrary);
        // No engine document means the packaged engine is used, which has nothing to wait for. A
        // failed lookup counts as not synchronised.
        return !node || !node->needsSync();
    } catch (...) {
        return false;
    }
}

void FormEnginesManager::cleanUpUnused(const std::shared_ptr<DataStore>& datastore)
{
    const std::string engines = enginesFolderPath();
    if (!isFolderAt(engines) || !datastore) {
        return;
    }
    const auto libraries = datastore->getSyncLibraries();
    const auto synced = libraries ? libraries->syncedLibraries() : nullptr;
    // Without the list of libraries, every engine but the local one would look unused, so nothing
    // is deleted.
    if (!synced) {
        return;
    }
    const std::string local = localName();
    // The list holds document titles, which end in ".zip", so the local folder is listed in that
    // form too: folder "7.1" is later looked up as "7.1.zip".
    std::vector<std::string> inUse{local, local + ".zip"};
    const auto factory = datastore->getNodeFactory();
    for (const auto& library : synced->toArray()) {
        const auto record = library ? libraries->getLibraryDTO(library) : nullptr;
        const auto configuration = record ? record->getFormsConfiguration() : nullptr;
        if (!configuration || !configuration->hasFormEngineNodeId() || !factory) {
            continue;
        }
        const auto node = factory->getNode(NodeID::makeChannelNodeID(configuration->getFormEngineNodeId()));
        if (!node) {
            continue;
        }
        const std::string title = node->getTitle();
        // Several libraries may share one engine, whose title is needed once.
        if (std::find(inUse.begin(), inUse.end(), title) == inUse.end()) {
            inUse.push_back(title);
        }
    }
    deleteEnginesNotInUse(engines, inUse);
}

void FormEnginesManager::deleteEnginesNotInUse(const std::string& engineDir,
                                               const std::vector<std::string>& engineNamesInUse)
{
    const HeldEngineLock held(*lock);
    std::error_code ec;
    fs::directory_iterator it(engineDir, ec);
    if (ec) {
        return;
    }
    // Folders are collected first and deleted afterwards, so the iterator doesn't walk a directory
    // that is changing.
    std::vector<fs::path> unused;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return;
        }
        std::error_code kind;
        // Plain files and symbolic links are left alone, even a link that leads to a folder.
        if (!it->is_directory(kind) || it->is_symlink(kind)) {
            continue;
        }
        const std::string zipName = it->path().filename().string() + ".zip";
        if (std::find(engineNamesInUse.begin(), engineNamesInUse.end(), zipName) == engineNamesInUse.end()) {
            unused.push_back(it->path());
        }
    }
    for (const fs::path& folder : unused) {
        Halvik::Log::warning("Removing unused form engine '" + folder.filename().string() + ".zip'");
        // A folder that can't be removed doesn't stop the others, and a later clean-up finds it
        // again.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

} // namespace Pontrel
