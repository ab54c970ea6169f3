#pragma once
// FormLibrary: the node item of one form library. It answers the library's
// forms flags, whether its schema and engine are ready, makes the new-draft,
// search and linked form instances, runs the engine's server searches,
// serves the library's resources to the engine and refreshes its submenus
// when its draft or submission folder or its schema changes.
//
// It keeps no core state: every call finds the data store and its forms
// source afresh and gives a neutral answer when one is missing. The forms
// source's loadResource and loadSchema may wait for a download, so schema
// and loadResourceAsString block and belong on a background thread; the
// draft and search forms settle on the main queue.

#include "Pontrel/ModelExtensions/Forms/FormEngineSearchResult.h"
#include "Pontrel/ModelExtensions/Forms/FormsNodeItem.h"
#include "Pontrel/helpers/DataOrError.h"

#include "Halvik/Async/NoParams.h"
#include "Halvik/Async/Promise.h"
#include "Halvik/Platform/Filesystem/FilePath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

class FormEngineSearchRequest;
class FormInstance;

class FormLibrary : public FormsNodeItem {
public:
    FormLibrary(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent = nullptr);
    ~FormLibrary() override;

    void subscribeToEvents() override;
    void onNodeInvalidatedChildren(const std::shared_ptr<NodeInvalidatedChildren>& event) override;

    // The signed-in user's login name; none when not authenticated.
    virtual std::optional<std::string> username();
    // Schema available, then engine synced, then engine ready.
    virtual Halvik::PromisePtr<Halvik::NoParams> checkFormIsReady();
    virtual bool hasNewDrafts();
    // With true a new local draft even when one exists.
    virtual Halvik::PromisePtr<std::shared_ptr<FormInstance>> makeNewDraftOrFindExisting(bool forceNew);
    virtual Halvik::PromisePtr<std::shared_ptr<FormInstance>> makeSearchForm();
    // Blocks (may wait for a download).
    virtual DataOrError schema();
    virtual bool schemaIsConfigured();
    virtual bool schemaIsAvailable();
    virtual bool usesDraftsFolder();
    virtual bool shouldSyncDrafts();
    virtual bool allowsServerSubmit();
    virtual bool alwaysStartBlank();
    virtual bool shouldShowLibrarySubmenu();
    virtual bool readonly();
    // Blocks (may wait for a download). Names above the engine page are
    // read from inside the engine folder only.
    virtual DataOrError loadResourceAsString(const std::string& filename);
    // A plain copy that lives as long as this item, as a file URL.
    virtual std::optional<std::string> getResourceURL(const std::string& filename);
    virtual void subscribeToFormLibraryNodesEvents();
    virtual void onSubmissionFolderInvalidateChildren(const std::shared_ptr<NodeInvalidatedChildren>& event);
    virtual bool isFormEngineSynced();
    // Blocks on engine file work.
    virtual FormEngineSearchResult locateFormEngine();
    virtual Halvik::PromisePtr<Halvik::NoParams> formEngineAvailable();
    virtual Halvik::PromisePtr<Halvik::FilePathPtr> pathToEngineHtml();
    virtual std::shared_ptr<NodeItem> serverSearch(const FormEngineSearchRequest& request);
    virtual std::shared_ptr<FormInstance> makeLinkedFormInstance(const std::shared_ptr<FormInstance>& source,
                                                                 const std::string& metadataJSON);
    // 0 or this library's own id gives this library; else a sibling.
    virtual std::shared_ptr<FormLibrary> findFormLibrary(std::int64_t formLibraryId);
    virtual std::shared_ptr<FormInstance> findLinkedFormInstance(const std::string& formUuid);
    virtual std::shared_ptr<LibraryFormsConfiguration> getFormsConfiguration();

    // Every plain copy handed out; each deletes its file when it goes.
    std::vector<std::shared_ptr<TemporaryNonsecureFile>> nonSecureFiles;
    std::shared_ptr<NodeID> submissionFolderId;
    std::shared_ptr<NodeID> draftFolderId;
    bool subscribed = false;

private:
    // The readiness chain, then on main: the core's new instance through
    // make, its item, its audit entry and its library.
    Halvik::PromisePtr<std::shared_ptr<FormInstance>> makeInstanceWhenReady(
        std::string warning,
        std::function<std::shared_ptr<NodeID>(FormsSource&, const std::shared_ptr<NodeID>&)> make);
    // Schema available, engine synced and a forms source.
    bool linkedInstancesAvailable();

    // The fields above change on the caller's thread and are read by the
    // folder handlers on the event bus's threads.
    std::mutex fieldsMutex_;
    // One subscribing call at a time.
    std::mutex subscribeMutex_;
    // Last, so it goes first: no folder handler starts on a half-destroyed item.
    SubscriptionsEx folderSubscriptions_;
};

} // namespace Pontrel
