#pragma once
// FormInstance: the node item of one form instance (a new form, a draft, a
// submission or a library's search form). Its data and metadata stay in the
// core's forms source, found afresh on every call; without a data store or
// forms source each read gives its absent, false or empty answer. The item
// keeps only its library and the data of its last failed submission.
//
// Threads: load, loadSchema, loadData and loadMetadata work on the
// Background queue (load calls its completion on the main thread); every
// other call works on the caller's thread. submit, and the retry its prompt
// offers, belong on the main thread, which alone touches submitData.

#include "Pontrel/ModelExtensions/Forms/FormState.h"
#include "Pontrel/ModelExtensions/Forms/FormsNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/LocationData.h"
#include "Pontrel/helpers/DataOrError.h"

#include "Halvik/Async/Promise.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

class FormLibrary;

class FormInstance : public FormsNodeItem {
public:
    // Made through NodeItem::construct<FormInstance>(id, parent, library).
    FormInstance(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent,
                 std::shared_ptr<FormLibrary> form);

    using LoadCompletion = std::function<void(const DataOrError& schema, const DataOrError& data)>;

    // The instance number of the audit texts: the id value modulo one
    // million (truncating), made non-negative, six digits.
    static std::string auditNumber(std::int64_t value);
    // Fills each "{d}" of the text with the next argument, in the order
    // the placeholders stand, whatever their digits.
    static std::string fillPlaceholders(const std::string& text, const std::vector<std::string>& arguments);

    std::string displayName() override;
    std::string supplementaryText() override;
    bool nodeNeedsSync() override;
    bool isSearch() override;
    bool isWritable() override;
    bool dataIsReady() override;
    std::string icon() const override;

    virtual std::shared_ptr<FormLibrary> form() const;
    virtual void setForm(std::shared_ptr<FormLibrary> library);
    // The library's schema; blocks (may wait for a download).
    virtual DataOrError schema();
    // The core's submission result; none when it failed or the core stored
    // nothing (the data is kept for a retry, and a submitted instance
    // prompts for one).
    virtual std::optional<std::string> submit(const std::string& data);
    // Settled before it returns.
    virtual Halvik::PromisePtr<std::string> save(const std::string& data);
    virtual void remove();
    // Resolves with the assignee name once the server accepted.
    virtual Halvik::PromisePtr<std::string> assignToUserOrGroup(std::optional<std::int64_t> id,
                                                                const std::string& assigneeName);
    virtual void load(LoadCompletion completion);
    virtual Halvik::PromisePtr<std::string> loadSchema();
    virtual Halvik::PromisePtr<std::string> loadData();
    virtual Halvik::PromisePtr<std::string> loadMetadata();
    virtual std::optional<std::string> getMetadataProperty(const std::string& key);
    virtual std::optional<std::string> uuid();
    virtual std::optional<std::string> filename();
    virtual LocationDataList getFormdataLocations();
    virtual void setMetadataProperty(const std::string& key, const std::string& value);
    virtual std::string getMetadataJSON();
    virtual void updateMetadata(const std::string& metadataAsJsonString);
    virtual std::optional<FormState> state();
    virtual bool isNewOrDraft();
    virtual bool isNew();
    virtual bool isDraft();
    virtual bool isSubmitted();
    virtual bool isSubmittable();
    virtual void discardDraftAuditLog();
    virtual void newDraftAuditLog();
    virtual void submissionOpenedAuditLog();
    virtual void submittedAuditLog(const std::string& text);
    virtual void formAssignedAuditLog(const std::string& previousAssignee, const std::string& newAssignee);
    virtual bool representsTheSameNode(const std::shared_ptr<NodeItem>& other);
    virtual bool isChildLinkedFormInstance() const;

    // The data of the last failed submission; main thread.
    std::optional<std::string> submitData;

private:
    void writeAudit(int actionType, const std::string& text, const std::vector<std::string>& arguments);
    void promptForRetry();

    mutable std::mutex formMutex_;
    std::shared_ptr<FormLibrary> form_;
};

} // namespace Pontrel
