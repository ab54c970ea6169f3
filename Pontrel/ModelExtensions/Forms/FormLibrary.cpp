// The form library item: the library's flags, schema and engine readiness,
// its resources for the engine, server searches and the subscriptions that
// refresh its submenus.

#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Forms.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_BrowseAndSearch.h"
#include "Pontrel/generated/Wrappers/ServerModel_Libraries.h"
#include "Pontrel/generated/Wrappers/ServerModel_LibraryFormsConfiguration.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/generated/Wrappers/Sync.h"
#include "Pontrel/helpers/PontrelError.h"

#include "Halvik/Async/WeakRef.h"
#include "Halvik/Async/WorkQueueCalls.h"
#include "Halvik/Util/Log.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace Pontrel {

namespace {

// The one text schema() hands back both when the forms source throws a PontrelError and when it
// yields empty text; the caller cannot tell these apart, only the log can.
const char* const SchemaUnavailableText = "The specified form definition document is not available.";
const char* const UnsupportedPathText
    = "VelmorForms does not support relative file references using ../ the supplied path was: ";

// Null when either the data store or its forms source is missing, so callers test one pointer. The
// result is held in a local for the length of a call, which keeps the source alive while it is
// used.
std::shared_ptr<FormsSource> libraryFormsSource()
{
    const std::shared_ptr<DataStore> store = getDataStore();
    return store ? store->getFormsSource() : nullptr;
}

// The forms source's answer for the library; false without a source.
bool libraryFlag(bool (FormsSource::*flag)(const std::shared_ptr<NodeID>&) const, const std::shared_ptr<NodeID>& library)
{
    const auto source = libraryFormsSource();
    return source && (*source.*flag)(library);
}

// An absent message and an empty one both end in "Unknown", so the line never breaks off after
// "error: ".
std::string unexpectedResourceText(const std::string& filename, const PontrelError& error)
{
    const std::optional<std::string> message = error.Message();
    return "Unexpected exception attemping to load resource with filename: " + filename
           + ", error: " + (message && !message->empty() ? *message : std::string("Unknown"));
}

// A name the engine may read from next to its page: one "../" up from the
// page folder, never "../." (two levels up or a hidden file), no backslash
// and no empty segment (which a join would collapse into another level up).
bool isEngineFolderName(const std::string& filename)
{
    // "../js/app.js" passes, "app.js" fails the first test and "../../app.js" fails the second
    // because it contains "../.". The first test also turns away an empty name, which the later
    // call to back() relies on.
    if (filename.rfind("../", 0) != 0 || filename.find("../.") != std::string::npos) {
        return false;
    }
    // A trailing slash is refused too, so "../" alone is no file name. A name such as "../a/../b"
    // still passes this text check; the resolved path is tested against the folder in
    // readInsideEngineFolder.
    if (filename.find('\\') != std::string::npos || filename.find("//") != std::string::npos
        || filename.back() == '/') {
        return false;
    }
    return true;
}

// The file's text when the joined path, with every link resolved, lies
// inside the engine folder and is a readable regular file.
std::optional<std::string> readInsideEngineFolder(const FormEngineSearchResult& result, const std::string& filename)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // canonical() resolves links and needs an existing path, so a missing folder ends here through
    // ec instead of an exception. Both sides must be resolved the same way, or a folder reached
    // through a link would not match its own files.
    const fs::path folder = fs::canonical(result.engineFolder()->path(), ec);
    if (ec) {
        return std::nullopt;
    }
    // The caller has already checked that the HTML path is set. The name is joined to the page's
    // folder, not to the engine folder, which is why its leading "../" is expected.
    const Halvik::FilePathPtr joined = result.getFormHtmlPath()->stripLastSegment() / filename;
    const fs::path target = fs::canonical(joined->path(), ec);
    if (ec || !fs::is_regular_file(target, ec)) {
        return std::nullopt;
    }
    const fs::path inside = target.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") {
        return std::nullopt;
    }
    // A failed read looks the same as a name that was not found, so loadResourceAsString goes on
    // to the forms source instead of failing.
    try {
        return filePath(target.string())->readString();
    } catch (...) {
        return std::nullopt;
    }
}

// Percent-encodes everything but the unreserved characters and "/".
std::string fileURL(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

} // namespace

// Does not subscribe: the handlers need shared_from_this(), which works only once a shared_ptr
// owns the item. That is left to subscribeToEvents().
FormLibrary::FormLibrary(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent)
    : FormsNodeItem(key, std::move(nodeID), std::move(parent))
{
}

FormLibrary::~FormLibrary()
{
    // Before the fields: no folder handler finds the item any more.
    folderSubscriptions_.unsubscribeAll();
}

std::optional<std::string> FormLibrary::username()
{
    const std::shared_ptr<ApplicationServices> app = getApp();
    if (!app->isAuthenticated()) {
        return std::nullopt;
    }
    // Being authenticated does not guarantee a server object here, so both are tested before the
    // login name is read.
    const std::shared_ptr<Server> server = app->getServer();
    if (!server) {
        return std::nullopt;
    }
    return server->getServerLoginName();
}

Halvik::PromisePtr<Halvik::NoParams> FormLibrary::checkFormIsReady()
{
    // The first two checks run at once on the caller's thread and the first failure settles the
    // promise, so the engine lookup in the background starts only when both hold. The error text
    // names the step that failed.
    if (!schemaIsAvailable()) {
        return Halvik::Promise<Halvik::NoParams>::makeRejected(
            std::make_exception_ptr(FormEngineError("Schema Unavailable", nullptr)));
    }
    if (!isFormEngineSynced()) {
        return Halvik::Promise<Halvik::NoParams>::makeRejected(
            std::make_exception_ptr(FormEngineError("FormEngine Not Synced", nullptr)));
    }
    return formEngineAvailable();
}

bool FormLibrary::hasNewDrafts()
{
    return libraryFlag(&FormsSource::hasNewDrafts, nodeID());
}

DataOrError FormLibrary::schema()
{
    const auto source = libraryFormsSource();
    if (!source) {
        return DataOrError::fromError("DataStore was not available");
    }
    std::string text;
    try {
        // Only a PontrelError is turned into an error result; an exception of another type leaves
        // this method. A not-found answer is an expected state and is not logged.
        text = source->loadSchema(nodeID());
    } catch (const PontrelError& error) {
        if (!error.isNotFoundException()) {
            Halvik::Log::error("Unexpected error loading schema", std::make_exception_ptr(error));
        }
        return DataOrError::fromError(SchemaUnavailableText);
    }
    if (text.empty()) {
        return DataOrError::fromError(SchemaUnavailableText);
    }
    return DataOrError::fromData(std::move(text));
}

bool FormLibrary::schemaIsConfigured()
{
    return libraryFlag(&FormsSource::isSchemaConfigured, nodeID());
}

// Looks only for the schema's node id and does not load its text, so schema() can still return an
// error after this gave true.
bool FormLibrary::schemaIsAvailable()
{
    const auto source = libraryFormsSource();
    return source && source->schemaNodeIDForLibrary(nodeID()) != nullptr;
}

bool FormLibrary::usesDraftsFolder()
{
    return libraryFlag(&FormsSource::usesDraftsFolder, nodeID());
}

bool FormLibrary::shouldSyncDrafts()
{
    return libraryFlag(&FormsSource::shouldSyncDrafts, nodeID());
}

bool FormLibrary::allowsServerSubmit()
{
    return libraryFlag(&FormsSource::allowsServerSubmit, nodeID());
}

bool FormLibrary::alwaysStartBlank()
{
    return libraryFlag(&FormsSource::alwaysStartBlank, nodeID());
}

// Either reason is enough: a library without a drafts folder still shows the submenu when it
// allows server submit.
bool FormLibrary::shouldShowLibrarySubmenu()
{
    return usesDraftsFolder() || allowsServerSubmit();
}

bool FormLibrary::readonly()
{
    // A library without a forms configuration, or without a source to ask, counts as writable.
    const std::shared_ptr<LibraryFormsConfiguration> configuration = getFormsConfiguration();
    return configuration && configuration->getReadonly();
}

DataOrError FormLibrary::loadResourceAsString(const std::string& filename)
{
    // The engine folder goes first for names that point out of the page's folder. A miss at any
    // step here, be it no engine, no page path or no readable file, is no error: the same name
    // then goes to the forms source below.
    if (isEngineFolderName(filename)) {
        const FormEngineSearchResult located = locateFormEngine();
        if (!located.hasError() && located.getFormHtmlPath()) {
            if (auto text = readInsideEngineFolder(located, filename)) {
                return DataOrError::fromData(std::move(*text));
            }
        }
    }
    const auto source = libraryFormsSource();
    if (!source) {
        return DataOrError::fromError("DataStore was not available");
    }
    std::string text;
    try {
        text = source->loadResource(nodeID(), filename);
    } catch (const PontrelError& error) {
        // A not-found resource returns early and is not logged; everything after this point is.
        if (error.isNotFoundException()) {
            return DataOrError::fromError("Could not find resource with filename: " + filename);
        }
        if (error.isUnsupportedPathException()) {
            Halvik::Log::error(UnsupportedPathText + filename);
        }
        std::string message = unexpectedResourceText(filename, error);
        Halvik::Log::error(message, std::make_exception_ptr(error));
        return DataOrError::fromError(std::move(message));
    }
    // Empty text from the source becomes an error, whereas an empty file read from the engine
    // folder above is passed on as data.
    if (text.empty()) {
        return DataOrError::fromError("The resource " + filename + " is not available.");
    }
    return DataOrError::fromData(std::move(text));
}

std::optional<std::string> FormLibrary::getResourceURL(const std::string& filename)
{
    const auto source = libraryFormsSource();
    if (!source) {
        return std::nullopt;
    }
    std::shared_ptr<TemporaryNonsecureFile> copy;
    try {
        copy = source->getResourceFile(nodeID(), filename);
    } catch (const PontrelError& error) {
        if (error.isNotFoundException()) {
            Halvik::Log::error("Could not find resource with filename: " + filename);
        } else if (error.isUnsupportedPathException()) {
            Halvik::Log::error(UnsupportedPathText + filename);
        }
        Halvik::Log::error(unexpectedResourceText(filename, error), std::make_exception_ptr(error));
        return std::nullopt;
    }
    if (!copy) {
        return std::nullopt;
    }
    // The path must be read before the copy is moved into the list, because the local pointer is
    // null afterwards.
    const std::string path = copy->getNonsecureFilePath().path();
    {
        // The list keeps the file on disk while the page uses its URL; if only the local pointer
        // held it, the file would be deleted on return and the URL would lead nowhere. The lock
        // covers calls from several threads.
        std::lock_guard<std::mutex> hold(fieldsMutex_);
        nonSecureFiles.push_back(std::move(copy));
    }
    return fileURL(path);
}

void FormLibrary::subscribeToEvents()
{
    NodeItem::subscribeToEvents();
    subscribeToFormLibraryNodesEvents();
}

void FormLibrary::subscribeToFormLibraryNodesEvents()
{
    // Held to the end, so two callers cannot both find subscribed false and subscribe twice.
    // fieldsMutex_ is taken inside it further down; keep that order, and do not call this method
    // while holding fieldsMutex_.
    std::lock_guard<std::mutex> hold(subscribeMutex_);
    if (subscribed) {
        return;
    }
    const std::shared_ptr<DataStore> store = getDataStore();
    const std::shared_ptr<FormsSource> source = store ? store->getFormsSource() : nullptr;
    // Leaves subscribed false, so a later call tries again once the source exists. A missing
    // library record below does set the flag, and later calls then return at the check above.
    if (!source) {
        return;
    }
    const std::shared_ptr<NodeID> library = nodeID();
    const std::shared_ptr<SyncLibraries> libraries = store->getSyncLibraries();
    const std::shared_ptr<LibraryDTO> record = libraries ? libraries->getLibraryDTO(library) : nullptr;
    if (!record) {
        subscribed = true;
        return;
    }
    const std::shared_ptr<BridgeEventBus> bus = getApp()->eventBus;
    // A strong pointer in the handlers would form a cycle: the item owns the subscriptions, they
    // own the handlers, and the handlers would own the item, so its destructor would never run.
    // The handlers lock the weak reference and do nothing once the item is gone.
    const Halvik::WeakRef<FormLibrary> weak(std::static_pointer_cast<FormLibrary>(shared_from_this()));
    const auto onFolder = [weak](const std::shared_ptr<NodeInvalidatedChildren>& event) {
        if (const auto self = weak.value()) {
            self->onSubmissionFolderInvalidateChildren(event);
        }
    };

    const std::shared_ptr<NodeID> submission = source->getFormSubmissionFolderNodeIdPtr(library);
    const std::shared_ptr<NodeID> draft = source->getFormDraftFolderNodeIdPtr(library);
    {
        // Subscribing only adds to the dispatcher: no handler runs under the lock.
        std::lock_guard<std::mutex> fields(fieldsMutex_);
        // An event that arrives right after the subscription waits for fieldsMutex_ in the handler
        // and so already sees the id stored here.
        const auto follow = [&](const std::shared_ptr<NodeID>& folder, std::shared_ptr<NodeID>& kept) {
            folderSubscriptions_.subscribeAboutObject(bus->nodeInvalidatedChildren(), folder, onFolder);
            kept = folder;
        };
        if (!submission) {
            submissionFolderId = nullptr;
        } else if (!(submission == submissionFolderId)) {
            follow(submission, submissionFolderId);
        }
        if (!draft) {
            // submissionFolderId was brought up to date just above, so when both roles share one
            // folder it is followed once. draftFolderId is then left as it was, and events still
            // match through the submission id.
            draftFolderId = nullptr;
        } else if (!(draft == submissionFolderId) && !(draft == draftFolderId)) {
            follow(draft, draftFolderId);
        }
    }

    // When the schema's file arrives, the library's own node is told to send an invalidation,
    // which is how a schema downloaded later reaches the menus.
    if (source->hasFormSchemaNodeId(record)) {
        if (const std::shared_ptr<NodeID> schemaNode = source->getFormSchemaNodeIdPtr(record)) {
            folderSubscriptions_.subscribeAboutObject(
                bus->nodeDataFileBecamePresent(), schemaNode,
                [weak](const std::shared_ptr<NodeDataFileBecamePresent>&) {
                    if (const auto self = weak.value()) {
                        if (const auto own = self->nodeID()) {
                            own->sendInvalidatedChildren();
                        }
                    }
                });
        }
    }
    // Set last, so an exception on the way here leaves it false.
    subscribed = true;
}

void FormLibrary::onSubmissionFolderInvalidateChildren(const std::shared_ptr<NodeInvalidatedChildren>& event)
{
    const std::shared_ptr<NodeID> about = event ? event->getID() : nullptr;
    if (!about) {
        return;
    }
    // The answer is worked out under the lock but acted on after it is released: the mutex is not
    // recursive, and code set off by the invalidation could come back into this item. A folder id
    // that is not set matches nothing.
    bool ours = false;
    {
        std::lock_guard<std::mutex> hold(fieldsMutex_);
        ours = (submissionFolderId && about == submissionFolderId) || (draftFolderId && about == draftFolderId);
    }
    if (ours) {
        if (const auto own = nodeID()) {
            own->sendInvalidatedChildren();
        }
    }
}

void FormLibrary::onNodeInvalidatedChildren(const std::shared_ptr<NodeInvalidatedChildren>& event)
{
    // The base class handles the event first; then each child with a node id sends an invalidation
    // of its own, which carries the refresh one level down.
    NodeItem::onNodeInvalidatedChildren(event);
    for (const std::shared_ptr<NodeItem>& child : children()) {
        if (const auto id = child ? child->nodeID() : nullptr) {
            id->sendInvalidatedChildren();
        }
    }
}

bool FormLibrary::isFormEngineSynced()
{
    const auto manager = getApp()->managers->formEnginesManager;
    try {
        const std::shared_ptr<Node> engine = manager->getFormEngineNode(nodeID());
        // No engine node means there is nothing to sync and counts as synced; whether an engine
        // can be used at all is decided later by formEngineAvailable(). An exception counts as not
        // synced.
        return !engine || !engine->needsSync();
    } catch (...) {
        return false;
    }
}

FormEngineSearchResult FormLibrary::locateFormEngine()
{
    return getApp()->managers->formEnginesManager->locateFormEngine(nodeID());
}

Halvik::PromisePtr<Halvik::NoParams> FormLibrary::formEngineAvailable()
{
    // The work captures the node id and not this, so it does not depend on the item still being
    // alive when it runs.
    const std::shared_ptr<NodeID> library = nodeID();
    return Halvik::callInBackground([library]() -> Halvik::NoParams {
        FormEngineSearchResult located = getApp()->managers->formEnginesManager->locateFormEngine(library);
        if (located.isReady()) {
            return {};
        }
        // The locator's message is used when it has one; a missing error or an empty message gives
        // "Engine not ready".
        const std::optional<std::string> message = located.error ? located.error->Message() : std::nullopt;
        throw FormEngineError(message && !message->empty() ? *message : std::string("Engine not ready"), nullptr);
    });
}

Halvik::PromisePtr<Halvik::FilePathPtr> FormLibrary::pathToEngineHtml()
{
    const std::shared_ptr<NodeID> library = nodeID();
    return Halvik::callInBackground([library]() -> Halvik::FilePathPtr {
        FormEngineSearchResult located = getApp()->managers->formEnginesManager->locateFormEngine(library);
        if (located.isReady()) {
            return located.getFormHtmlPath();
        }
        // Throws the locator's error itself, while formEngineAvailable() wraps only its message in
        // a FormEngineError; callers of the two see different error types.
        if (located.error) {
            throw *located.error;
        }
        throw Halvik::BaseError("Form engine unavailable");
    });
}

std::shared_ptr<NodeItem> FormLibrary::serverSearch(const FormEngineSearchRequest& request)
{
    const std::shared_ptr<ServerSearchRequest> search = ServerSearchRequest::make();
    if (!search) {
        return nullptr;
    }
    const std::shared_ptr<NodeID> library = nodeID();
    // A request without a term searches with empty text. The library id is set on the search as
    // well, and the result item gets this library as its parent.
    search->setSearchTerm(request.searchTerm().value_or(""));
    search->setSearchType(SearchType::FORM);
    search->setFormLibraryId(library->getValue());
    const std::shared_ptr<DataStore> store = getDataStore();
    const std::shared_ptr<BrowseSource> browse = store ? store->getBrowseSource() : nullptr;
    const std::shared_ptr<Node> node = browse ? browse->getBrowseSearchNode(search) : nullptr;
    if (!node) {
        return nullptr;
    }
    return NodeItem::create(node->getID(), shared_from_this());
}

Halvik::PromisePtr<std::shared_ptr<FormInstance>> FormLibrary::makeNewDraftOrFindExisting(bool forceNew)
{
    return makeInstanceWhenReady("Unexpected error in makeNewDraftOrFindExisting",
                                 [forceNew](FormsSource& source, const std::shared_ptr<NodeID>& library) {
                                     return source.makeNewDraftOrFindExisting(library, forceNew);
                                 });
}

Halvik::PromisePtr<std::shared_ptr<FormInstance>> FormLibrary::makeSearchForm()
{
    return makeInstanceWhenReady("Unexpected error making search form",
                                 [](FormsSource& source, const std::shared_ptr<NodeID>& library) {
                                     return source.makeSearchForm(library);
                                 });
}

Halvik::PromisePtr<std::shared_ptr<FormInstance>> FormLibrary::makeInstanceWhenReady(
    std::string warning, std::function<std::shared_ptr<NodeID>(FormsSource&, const std::shared_ptr<NodeID>&)> make)
{
    using Result = std::shared_ptr<FormInstance>;
    // Fails early, before the readiness chain starts. The source is fetched again in the
    // continuation because it may have gone by the time the engine lookup has finished.
    if (!libraryFormsSource()) {
        return Halvik::Promise<Result>::makeRejected(std::make_exception_ptr(Halvik::BaseError("No forms source")));
    }
    // The strong pointer keeps the library alive until the promise settles; the new instance needs
    // it as its parent and its form.
    const auto self = std::static_pointer_cast<FormLibrary>(shared_from_this());
    return checkFormIsReady()->thenReturnOnMain(
        [self, warning = std::move(warning), make = std::move(make)](const Halvik::NoParams&) -> Result {
            const auto source = libraryFormsSource();
            if (!source) {
                throw Halvik::BaseError("No forms source");
            }
            std::shared_ptr<NodeID> made;
            // Logged here for the caller's own warning text, then thrown on so that the caller
            // gets the core's error and not a replacement.
            try {
                made = make(*source, self->nodeID());
            } catch (const PontrelError& error) {
                Halvik::Log::warning(warning, std::make_exception_ptr(error));
                throw;
            }
            if (!made) {
                throw Halvik::BaseError("No forms source");
            }
            // The cast gives null both when no item was created and when the node's item is of
            // another class; both are reported as the same failure.
            const auto instance = std::dynamic_pointer_cast<FormInstance>(NodeItem::create(made, self));
            if (!instance) {
                const Halvik::BaseError error("Could not create new NodeItem");
                Halvik::Log::warning(warning, std::make_exception_ptr(error));
                throw error;
            }
            instance->newDraftAuditLog();
            instance->setForm(self);
            return instance;
        });
}

std::shared_ptr<FormLibrary> FormLibrary::findFormLibrary(std::int64_t formLibraryId)
{
    const std::shared_ptr<NodeID> own = nodeID();
    // With own id 7, the ids 0 and 7 return this item without touching the parent; 9 goes on to
    // the parent's children and gives null when none of them is a form library with that id.
    if (formLibraryId == 0 || (own && own->getValue() == formLibraryId)) {
        return std::static_pointer_cast<FormLibrary>(shared_from_this());
    }
    const std::shared_ptr<NodeItem> above = parent();
    if (!above) {
        return nullptr;
    }
    for (const std::shared_ptr<NodeItem>& child : above->children()) {
        const auto sibling = std::dynamic_pointer_cast<FormLibrary>(child);
        const auto id = sibling ? sibling->nodeID() : nullptr;
        if (!id) {
            continue;
        }
        Halvik::Log::warning("found library: " + sibling->title() + " id: " + std::to_string(id->getValue()));
        if (id->getValue() == formLibraryId) {
            return sibling;
        }
    }
    return nullptr;
}

std::shared_ptr<LibraryFormsConfiguration> FormLibrary::getFormsConfiguration()
{
    const auto source = libraryFormsSource();
    return source ? source->getFormsConfiguration(nodeID()) : nullptr;
}

bool FormLibrary::linkedInstancesAvailable()
{
    // Tests the source but does not hand it over, so callers fetch it again and must check it
    // again.
    return schemaIsAvailable() && isFormEngineSynced() && libraryFormsSource();
}

std::shared_ptr<FormInstance> FormLibrary::findLinkedFormInstance(const std::string& formUuid)
{
    if (!linkedInstancesAvailable()) {
        return nullptr;
    }
    const auto source = libraryFormsSource();
    const std::shared_ptr<NodeIDListPtr> listed = source ? source->listFormsForUuid(formUuid) : nullptr;
    if (!listed || listed->size() == 0) {
        return nullptr;
    }
    std::shared_ptr<NodeID> picked;
    // Takes the first positive id and falls back to the first entry: -5, 12, 30 gives 12, and -5,
    // -6 gives -5. A null entry is skipped by the loop, but a null first entry with no positive id
    // after it ends in a null result.
    for (std::int32_t index = 0; index < listed->size() && !picked; ++index) {
        const std::shared_ptr<NodeID> id = listed->at(index);
        if (id && id->getValue() > 0) {
            picked = id;
        }
    }
    if (!picked) {
        picked = listed->at(0);
    }
    if (!picked) {
        return nullptr;
    }
    const std::shared_ptr<FormMetadata> metadata = source->getFormMetadata(picked);
    if (!metadata) {
        return nullptr;
    }
    // The form may belong to another library than this one. Its metadata names the owner, and the
    // item is created under that owner, which must be this library or a sibling.
    const std::shared_ptr<FormLibrary> library = findFormLibrary(metadata->getformLibraryId());
    if (!library) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<FormInstance>(NodeItem::create(picked, library));
}

std::shared_ptr<FormInstance> FormLibrary::makeLinkedFormInstance(const std::shared_ptr<FormInstance>& sourceInstance,
                                                                  const std::string& metadataJSON)
{
    if (!linkedInstancesAvailable()) {
        return nullptr;
    }
    const auto source = libraryFormsSource();
    if (!source) {
        return nullptr;
    }
    // A null source instance is allowed and passes a null id on. The form is made before its
    // library is looked up, because only its metadata tells which library it belongs to.
    const std::shared_ptr<NodeID> made
        = source->makeLinkedFormInstance(nodeID(), sourceInstance ? sourceInstance->nodeID() : nullptr, metadataJSON);
    if (!made) {
        return nullptr;
    }
    const std::shared_ptr<FormMetadata> metadata = source->getFormMetadata(made);
    if (!metadata) {
        return nullptr;
    }
    const std::int64_t libraryId = metadata->getformLibraryId();
    const std::shared_ptr<FormLibrary> library = findFormLibrary(libraryId);
    if (!library) {
        Halvik::Log::warning(
            "Tried to create linked form instance to a FormLibrary that isn't present on this device - formLibraryId: "
            + std::to_string(libraryId));
        return nullptr;
    }
    const auto instance = std::dynamic_pointer_cast<FormInstance>(NodeItem::create(made, library));
    if (!instance) {
        return nullptr;
    }
    // The same two steps as in makeInstanceWhenReady, with the library that was found and not
    // necessarily this one. findLinkedFormInstance does neither, since it returns a form that
    // already exists.
    instance->newDraftAuditLog();
    instance->setForm(library);
    return instance;
}

} // namespace Pontrel
