#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"

#include "Pontrel/ModelExtensions/DeviceLibraryProperties.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/UserOrGroupProperties.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sync.h"

#include "Halvik/Util/Formatter.h"
#include "Halvik/Util/StringExtensions.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

using Pontrel::localized;

// White space of a library name: the space separators and tab; line breaks
// count as text.
bool isNameSpace(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool blankName(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !isNameSpace(c)) {
            return false;
        }
    }
    return true;
}

std::string filled(const std::string& key, const std::string& argument)
{
    return Halvik::Formatter::formatString(localized(key), argument);
}

} // namespace

ManageLibraryViewController::ManageLibraryViewController(ManageLibraryView& view, ManageLibraryServices& services,
                                                         ManageLibraryAlerts& alerts)
    : view_(&view), services_(&services), alerts_(&alerts)
{
}

QWidget* ManageLibraryViewController::widget() const
{
    return widget_;
}

void ManageLibraryViewController::setDelegate(ManageLibraryViewControllerDelegate* delegate)
{
    delegate_ = delegate;
}

ManageLibraryViewControllerDelegate* ManageLibraryViewController::delegate() const
{
    return delegate_;
}

void ManageLibraryViewController::setChangesPendingChanged(std::function<void(bool)> callback)
{
    changesPendingChanged_ = std::move(callback);
}

void ManageLibraryViewController::setCompletionsArrived(std::function<void(const std::string&)> callback)
{
    completionsArrived_ = std::move(callback);
}

void ManageLibraryViewController::setChangesPending(bool pending)
{
    changesPending_ = pending;
    view_->setApplyCancelEnabled(pending);
    if (changesPendingChanged_) {
        changesPendingChanged_(pending);
    }
}

bool ManageLibraryViewController::changesPending()
{
    return changesPending_;
}

// ---- one library: controls and model

void ManageLibraryViewController::applyModelToUI()
{
    if (!model_ || !model_->hasLibrary()) {
        return;
    }
    const ManageLibraryValues values = model_->values();
    view_->setSyncChecked(values.onDevice);
    view_->setNameText(values.name);
    view_->setDescriptionText(values.description);
    updateLibraryContentsUI();
    view_->setOwnerText(values.ownerText);
    view_->setAllowControlChecked(values.allowNonOwnerToManage);
    view_->setForceDownloadChecked(values.forcedSync);
    updateAdvancedCheckboxExplanations(false);
    std::vector<ShareToken> tokens;
    for (const auto& share : values.shares) {
        if (share) {
            tokens.emplace_back(share);
        }
    }
    view_->setShareTokens(tokens);
}

void ManageLibraryViewController::applyUIToModel()
{
    if (!model_ || !model_->hasLibrary()) {
        return;
    }
    ManageLibraryValues values;
    values.onDevice = view_->syncChecked();
    values.name = view_->nameText();
    values.description = view_->descriptionText();
    values.allowNonOwnerToManage = view_->allowControlChecked();
    values.forcedSync = view_->forceDownloadChecked();
    model_->setEditableValues(values);
    if (const auto tokens = view_->shareTokens()) {
        std::vector<std::int64_t> ids;
        for (const ShareToken& token : *tokens) {
            const auto* entry = std::get_if<std::shared_ptr<Pontrel::UserOrGroup>>(&token);
            if (!entry || !*entry) {
                continue;
            }
            const std::int64_t id = Pontrel::identifier(**entry);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
        model_->setShareIds(ids);
    }
}

void ManageLibraryViewController::updateAdvancedCheckboxExplanations(bool fromUser)
{
    view_->setAllowControlExplanation(localized(view_->allowControlChecked()
                                                    ? "osx.library.allowControlExplanation"
                                                    : "osx.library.disallowControlExplanation"));
    view_->setForceDownloadExplanation(localized(view_->forceDownloadChecked()
                                                     ? "osx.library.forceDownloadExplanation"
                                                     : "osx.library.noForceDownloadExplanation"));
    if (fromUser) {
        setChangesPending(true);
    }
}

void ManageLibraryViewController::advancedCheckboxClicked()
{
    updateAdvancedCheckboxExplanations(true);
}

void ManageLibraryViewController::textChanged()
{
    setChangesPending(true);
}

std::optional<std::string> ManageLibraryViewController::validate()
{
    const std::string name = view_->nameText();
    if (blankName(name)) {
        return localized("osx.library.NameMissing");
    }
    if (Halvik::StringExtensions::countUTF16(name) >= 255) {
        return localized("osx.library.NameTooLong");
    }
    if (Halvik::StringExtensions::countUTF16(view_->descriptionText()) >= 4000) {
        return localized("osx.library.DescriptionTooLong");
    }
    return std::nullopt;
}

bool ManageLibraryViewController::attemptToSaveLibrary()
{
    if (!model_) {
        return false;
    }
    if (const auto failure = validate()) {
        alerts_->runModal({ManageLibraryAlert::Style::warning, *failure,
                           localized("osx.library.ValidationErrorDescription"), {localized("ios.ok")}});
        return false;
    }
    applyUIToModel();
    view_->showSaveProgress();
    model_->saveLibrary();
    return true;
}

void ManageLibraryViewController::applyPressed()
{
    attemptToSaveLibrary();
}

void ManageLibraryViewController::endSaveSheet()
{
    view_->closeSaveProgress();
}

void ManageLibraryViewController::saveLibraryFailure(const std::string& message)
{
    endSaveSheet();
    targetSelection_ = INDEX_UNSELECTED;
    alerts_->runModal({ManageLibraryAlert::Style::critical, localized("osx.library.saveErrorTitle"),
                       message.empty() ? localized("osx.library.saveErrorDescription")
                                       : filled("osx.library.saveErrorDescriptionWithError", message),
                       {localized("ios.ok")}});
}

void ManageLibraryViewController::reloadModel()
{
    createViewModelUsingExisting(true);
    if (model_) {
        applyModelToUI();
        setChangesPending(false);
    }
}

void ManageLibraryViewController::cancelPressed()
{
    reloadModel();
}

void ManageLibraryViewController::segmentPressed(int segment)
{
    if (segment == 0) {
        createNewLibraryWithNode(nullptr);
    } else if (segment == 1 && model_ && model_->hasLibrary()) {
        deleteLibrary();
    }
}

void ManageLibraryViewController::deleteLibrary()
{
    if (!model_ || !model_->hasLibrary() || !model_->values().isOwner) {
        alerts_->runModal({ManageLibraryAlert::Style::critical, localized("osx.library.deleteNoPermissionTitle"),
                           localized("osx.library.deleteNoPermissionDescription"), {localized("ios.ok")}});
        return;
    }
    const std::size_t shares = model_->values().shares.size();
    const std::string informative =
        shares == 1   ? localized("osx.library.deleteConfirmTextSharedOnce")
        : shares == 0 ? localized("osx.library.deleteConfirmTextUnshared")
                      : Halvik::Formatter::formatString(localized("osx.library.deleteConfirmTextSharedMultiple"),
                                                        static_cast<std::int32_t>(shares));
    ManageLibraryAlert confirm{ManageLibraryAlert::Style::warning, localized("osx.library.deleteConfirmTitle"),
                               informative, {localized("Delete"), localized("ios.cancel")}};
    confirm.returnButton = 1;
    if (alerts_->runModal(confirm) != 1000) {
        return;
    }
    model_->deleteLibrary();
    requestLibraryRefresh();
    model_.reset();
    view_->setDetailVisible(false);
    view_->setNoPermissionVisible(false);
    setChangesPending(false);
    view_->showSaveProgress();
}

void ManageLibraryViewController::deleteLibrarySuccess()
{
    endSaveSheet();
    setChangesPending(false);
    requestLibraryRefresh();
}

void ManageLibraryViewController::deleteLibraryFailure(const std::string& message)
{
    endSaveSheet();
    alerts_->runModal({ManageLibraryAlert::Style::critical, localized("osx.library.deleteErrorTitle"),
                       message.empty() ? localized("osx.library.deleteErrorDescription")
                                       : filled("osx.library.deleteErrorDescriptionWithError", message),
                       {localized("ios.ok")}});
}

void ManageLibraryViewController::showCreateLibrarySheet()
{
    if (newLibraryContents_) {
        const std::string title = newLibraryContents_->getTitle();
        view_->showCreateSheet(filled("osx.library.NewNamePromptWithTitle", title), title);
    } else {
        view_->showCreateSheet(localized("osx.library.NewNamePrompt"), "");
    }
}

void ManageLibraryViewController::createOKClicked()
{
    const std::string name = view_->createSheetName();
    createViewModelUsingExisting(false);
    if (services_->hasServer() && model_) {
        if (model_->hasLibrary()) {
            model_->setName(name);
        }
        targetSelection_ = INDEX_NEW_LIBRARY;
        if (newLibraryContents_) {
            model_->addContentsNode(newLibraryContents_);
        }
        model_->saveLibrary();
        view_->closeCreateSheet();
        view_->showSaveProgress();
    }
    newLibraryContents_.reset();
}

void ManageLibraryViewController::createCancelClicked()
{
    view_->closeCreateSheet();
    newLibraryContents_.reset();
}

// ---- contents

void ManageLibraryViewController::updateLibraryContentsUI()
{
    view_->setContents(model_ ? model_->contents() : std::vector<std::shared_ptr<Pontrel::NodeItem>>{});
}

void ManageLibraryViewController::contentsSegmentPressed(int segment)
{
    if (segment == 0) {
        view_->runContentsChooser();
    } else if (segment == 1) {
        removeSelectedContentNodes();
    }
}

void ManageLibraryViewController::browseFinished(const std::vector<std::shared_ptr<Pontrel::NodeItem>>& items)
{
    if (model_) {
        for (const auto& item : items) {
            if (item && item->nodeID()) {
                model_->addContentsNode(item);
            }
        }
    }
    if (!items.empty()) {
        setChangesPending(true);
    }
}

void ManageLibraryViewController::removeSelectedContentNodes()
{
    if (!model_) {
        return;
    }
    std::vector<int> rows = view_->selectedContentsRows();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        model_->removeContentsAt(*row);
    }
    if (!rows.empty()) {
        setChangesPending(true);
    }
}

// ---- share field

std::optional<std::string> ManageLibraryViewController::displayString(const ShareToken& token)
{
    const auto* entry = std::get_if<std::shared_ptr<Pontrel::UserOrGroup>>(&token);
    if (!entry || !*entry) {
        return std::nullopt;
    }
    return Pontrel::name(**entry);
}

std::optional<ManageLibraryViewController::Completions> ManageLibraryViewController::completions(
    const std::string& text)
{
    Completions answer;
    if (!model_) {
        return answer;
    }
    const auto matches = model_->filteredUsers(text);
    if (!matches) {
        return answer;
    }
    if (matches->waitingForData) {
        if (waitingCompletions_.insert(text).second) {
            std::weak_ptr<bool> alive = alive_;
            services_->whenUsersUpdated([this, alive, text] {
                if (alive.expired()) {
                    return;
                }
                waitingCompletions_.erase(text);
                if (completionsArrived_) {
                    completionsArrived_(text);
                }
            });
        }
        return std::nullopt;
    }
    for (const auto& section : matches->sections) {
        for (const auto& entry : section) {
            answer.names.push_back(entry ? Pontrel::name(*entry).value_or("") : "");
        }
    }
    answer.preselected = answer.names.size() == 1 ? 0 : -1;
    return answer;
}

ShareToken ManageLibraryViewController::representedObject(const std::string& text)
{
    if (!model_) {
        return text;
    }
    const auto all = model_->filteredUsers("");
    if (!all) {
        return text;
    }
    for (const auto& section : all->sections) {
        for (const auto& entry : section) {
            if (entry && Pontrel::name(*entry) == text) {
                return entry;
            }
        }
    }
    const auto filtered = model_->filteredUsers(text);
    if (filtered && !filtered->sections.empty() && !filtered->sections[0].empty() && filtered->sections[0][0]) {
        return filtered->sections[0][0];
    }
    return text;
}

std::vector<ShareToken> ManageLibraryViewController::tokensToAdd(const std::vector<ShareToken>& proposed)
{
    std::vector<ShareToken> kept;
    for (const ShareToken& token : proposed) {
        const auto* entry = std::get_if<std::shared_ptr<Pontrel::UserOrGroup>>(&token);
        if (entry && *entry) {
            kept.push_back(token);
        }
    }
    return kept;
}

// ---- the page's life and the list

void ManageLibraryViewController::setObserving(bool on)
{
    observingSelectionIndex_ = on;
    view_->setObservingSelection(on);
}

void ManageLibraryViewController::hasBeenShown()
{
    currentlySelected_ = INDEX_UNSELECTED;
    targetSelection_ = INDEX_UNSELECTED;
    newLibraryId_ = -1;
    setChangesPending(false);
    setObserving(true);
    view_->setDetailVisible(false);
    libraries_.clear();
    view_->setLibraryRows(libraries_);
    std::weak_ptr<bool> alive = alive_;
    auto guarded = [this, alive](auto step) {
        return [this, alive, step](auto... args) {
            if (!alive.expired()) {
                (this->*step)(args...);
            }
        };
    };
    ManageLibraryEventHandlers handlers;
    handlers.fetchFinished = guarded(&ManageLibraryViewController::dataFetchFinished);
    handlers.saveSucceeded = guarded(&ManageLibraryViewController::saveLibrarySuccess);
    handlers.saveFailed = guarded(&ManageLibraryViewController::saveLibraryFailure);
    handlers.contentsUpdated = guarded(&ManageLibraryViewController::updateLibraryContentsUI);
    handlers.deleteSucceeded = guarded(&ManageLibraryViewController::deleteLibrarySuccess);
    handlers.deleteFailed = guarded(&ManageLibraryViewController::deleteLibraryFailure);
    services_->subscribe(handlers);
    requestLibraryRefresh();
}

void ManageLibraryViewController::willBeHidden()
{
    services_->unsubscribe();
    setObserving(false);
    libraries_.clear();
    view_->setLibraryRows(libraries_);
    view_->setDetailVisible(false);
    view_->setSelectedRow(std::nullopt);
}

void ManageLibraryViewController::requestLibraryRefresh()
{
    view_->setLoadingSpinner(true);
    if (!services_->startLibraryRefresh()) {
        services_->logError("Could not update the libraries list from the server");
        // No answer will come: a spinner left running would read as loading
        // for ever.
        view_->setLoadingSpinner(false);
    }
}

void ManageLibraryViewController::dataFetchFinished(bool failed)
{
    view_->setLoadingSpinner(false);
    if (failed) {
        handleLoadError();
    } else {
        refreshLibraryList();
    }
}

void ManageLibraryViewController::handleLoadError()
{
    libraries_.clear();
    view_->setLibraryRows(libraries_);
    alerts_->showConnectionFailure();
}

void ManageLibraryViewController::refreshLibraryList()
{
    libraries_.clear();
    for (const auto& row : services_->libraryRows()) {
        if (row) {
            libraries_.push_back(row);
        }
    }
    // The list's own selection notices are the page's: rebuilding it is not
    // a request of the user.
    view_->setObservingSelection(false);
    view_->setLibraryRows(libraries_);
    view_->setObservingSelection(observingSelectionIndex_);
    if (currentlySelected_ == INDEX_UNSELECTED) {
        requestToChangeSelection(0);
    }
    if (newLibraryId_) {
        if (const auto found = getDeviceLibraryForId(*newLibraryId_)) {
            newLibraryId_.reset();
            switchToLibrary(found);
            applyModelToUI();
        }
    }
    reselectCurrentDetailItem();
    setEnabledStateForRemoveLibraryButton();
}

std::shared_ptr<Pontrel::DeviceLibrary> ManageLibraryViewController::getDeviceLibraryForId(std::int64_t id)
{
    for (const auto& row : services_->libraryRows()) {
        if ((row ? Pontrel::iden(*row) : -1) == id) {
            return row;
        }
    }
    return nullptr;
}

void ManageLibraryViewController::selectionChanged(const std::vector<std::int64_t>& rows)
{
    if (!observingSelectionIndex_ || rows.empty()) {
        return;
    }
    requestToChangeSelection(*std::min_element(rows.begin(), rows.end()));
}

int ManageLibraryViewController::runUnsavedChangesPrompt()
{
    return alerts_->runModal({ManageLibraryAlert::Style::warning, localized("osx.library.UnsavedChangesTitle"),
                              localized("osx.library.UnsavedChangesDescription"),
                              {localized("osx.library.ApplyChanges"), localized("osx.library.DiscardChanges"),
                               localized("ios.cancel")}});
}

void ManageLibraryViewController::requestToChangeSelection(std::int64_t index)
{
    if (unsavedModalFinished_ && index != targetSelection_
        && services_->now() - *unsavedModalFinished_ < std::chrono::milliseconds(100)) {
        resetSelection();
        return;
    }
    if (index == currentlySelected_) {
        return;
    }
    if (libraries_.empty()) {
        return;
    }
    if (index == INDEX_UNSELECTED) {
        index = currentlySelected_;
        resetSelection();
    }
    if (index < 0 || index >= static_cast<std::int64_t>(libraries_.size())) {
        return;
    }
    const auto library = libraries_[static_cast<std::size_t>(index)];
    view_->endEditing();
    if (!changesPending_) {
        switchToLibrary(library);
        currentlySelected_ = index;
        return;
    }
    switch (runUnsavedChangesPrompt()) {
    case promptApply:
        if (attemptToSaveLibrary()) {
            targetSelection_ = index;
        } else {
            resetSelection();
        }
        break;
    case promptDiscard:
        reloadModel();
        switchToLibrary(library);
        currentlySelected_ = index;
        break;
    default:
        resetSelection();
        break;
    }
    unsavedModalFinished_ = services_->now();
}

void ManageLibraryViewController::resetSelection()
{
    setObserving(false);
    view_->setSelectedRow(currentlySelected_ == INDEX_UNSELECTED ? std::nullopt
                                                                 : std::optional<std::int64_t>(currentlySelected_));
    setObserving(true);
}

void ManageLibraryViewController::reselectCurrentDetailItem()
{
    if (!model_) {
        view_->setSelectedRow(std::nullopt);
        return;
    }
    if (!model_->hasLibrary()) {
        return;
    }
    const std::int64_t id = model_->values().id;
    for (std::size_t i = 0; i < libraries_.size(); ++i) {
        if (Pontrel::iden(*libraries_[i]) == id) {
            setObserving(false);
            view_->setSelectedRow(static_cast<std::int64_t>(i));
            setObserving(true);
            return;
        }
    }
}

void ManageLibraryViewController::switchToLibrary(const std::shared_ptr<Pontrel::DeviceLibrary>& library)
{
    model_.reset();
    if (services_->hasDataStore()) {
        selectedLibraryNode_ = library ? services_->browseNode(*library) : nullptr;
        createViewModelUsingExisting(true);
    }
    applyModelToUI();
    if (model_ && model_->hasLibrary() && model_->values().canEdit) {
        if (!view_->detailVisible()) {
            view_->selectFirstDetailTab();
        }
        view_->setDetailVisible(true);
        view_->setNoPermissionVisible(false);
    } else if (model_) {
        view_->setDetailVisible(false);
        view_->setNoPermissionVisible(true);
    } else {
        view_->setDetailVisible(false);
        view_->setNoPermissionVisible(false);
    }
}

void ManageLibraryViewController::createViewModelUsingExisting(bool useExisting)
{
    if (!services_->hasServer()) {
        return;
    }
    model_ = selectedLibraryNode_ && useExisting ? services_->editModel(selectedLibraryNode_)
                                                 : services_->createModel();
}

void ManageLibraryViewController::setEnabledStateForRemoveLibraryButton()
{
    if (const auto deletes = services_->serverDeletesLibraries()) {
        view_->setDeleteSegmentEnabled(*deletes);
    }
}

ManageLibraryClosability ManageLibraryViewController::isOkayToCloseManageController()
{
    view_->endEditing();
    if (!changesPending_) {
        return ManageLibraryClosability::closeNow;
    }
    switch (runUnsavedChangesPrompt()) {
    case promptApply:
        targetSelection_ = INDEX_NAVIGATE_AWAY;
        attemptToSaveLibrary();
        return ManageLibraryClosability::closeAfterSave;
    case promptDiscard:
        return ManageLibraryClosability::closeNow;
    default:
        return ManageLibraryClosability::doNotClose;
    }
}

void ManageLibraryViewController::createNewLibraryWithNode(const std::shared_ptr<Pontrel::Node>& node)
{
    newLibraryContents_ = node;
    view_->endEditing();
    if (!changesPending_) {
        showCreateLibrarySheet();
        return;
    }
    switch (runUnsavedChangesPrompt()) {
    case promptApply:
        attemptToSaveLibrary();
        showCreateLibrarySheet();
        break;
    case promptDiscard:
        reloadModel();
        showCreateLibrarySheet();
        break;
    default:
        resetSelection();
        break;
    }
    unsavedModalFinished_ = services_->now();
}

void ManageLibraryViewController::saveLibrarySuccess(std::int64_t libraryId)
{
    endSaveSheet();
    setChangesPending(false);
    if (targetSelection_ == INDEX_NEW_LIBRARY && libraryId != 0) {
        newLibraryId_ = libraryId;
    } else if (targetSelection_ == INDEX_NAVIGATE_AWAY && delegate_) {
        delegate_->isNowOkayToClose(this);
        return;
    } else if (targetSelection_ != INDEX_UNSELECTED) {
        const std::int64_t target = targetSelection_;
        if (target != INDEX_NEW_LIBRARY && target != INDEX_NAVIGATE_AWAY) {
            setObserving(false);
            view_->setSelectedRow(target);
            setObserving(true);
            requestToChangeSelection(target);
        }
        targetSelection_ = INDEX_UNSELECTED;
    }
    requestLibraryRefresh();
}
