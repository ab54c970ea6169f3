/*
 * Builds the library editing page from Qt widgets and joins it to the running application. User
 * input goes from the widgets through attach to a ManageLibraryViewController, which sets and
 * reads the widgets through the page's methods. That controller reaches the server, the data store
 * and the event bus through BridgeServices, edits a library through a BridgeLibraryModel and puts
 * its questions through BoxAlerts. Owned holds page, services and alerts, and the controller's
 * constructor stores their pointers before it attaches the page. Bus events are subscribed for
 * delivery on the main thread.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryPage.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NetworkBrowserWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ShareTokenField.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SingleColBrowserDelegate.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/DeviceLibraryProperties.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_libraries.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/generated/Wrappers/Sync.h"

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Util/Log.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <map>

namespace {

using Pontrel::localized;

// Reads the bytes as UTF-8, the encoding toStdString writes, so text keeps its characters on the
// way into a widget and back.
QString manageText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Two joined buttons of one exclusive-less group: "+" (id 0) and "−" (id 1).
QButtonGroup* manageSegments(QWidget* parent, QHBoxLayout* row, const char* name)
{
    auto* group = new QButtonGroup(parent);
    // These are plain push buttons that don't stay pressed, so the group serves only to report the
    // id of the one clicked.
    group->setExclusive(false);
    const QString texts[] = {QStringLiteral("+"), QStringLiteral("\u2212")};
    for (int id = 0; id < 2; ++id) {
        auto* button = new QPushButton(texts[id], parent);
        // The id keeps the two object names apart: "librarySegment" gives librarySegment0 for the
        // plus and librarySegment1 for the minus.
        button->setObjectName(QString::fromLatin1(name) + QString::number(id));
        button->setFixedWidth(30);
        group->addButton(button, id);
        row->addWidget(button);
    }
    row->setSpacing(0);
    return group;
}

// ---- the bridge's side

class BridgeLibraryModel : public ManageLibraryModel {
public:
    // The model must not be null, as the methods use it without a test; editModel and createModel
    // check it before they build this object. The library inside it may be null and is tested at
    // each use.
    explicit BridgeLibraryModel(std::shared_ptr<Pontrel::EditLibraryViewModel> model) : model_(std::move(model)) {}

    bool hasLibrary() const override { return model_->getLibrary() != nullptr; }

    // Copies the library's state into a plain value, so changing the copy touches nothing until
    // setEditableValues writes it back. Without a library the defaults are returned, which look
    // like a library with empty fields; hasLibrary tells the two apart.
    ManageLibraryValues values() const override
    {
        ManageLibraryValues values;
        const auto library = model_->getLibrary();
        if (!library) {
            return values;
        }
        values.name = library->getName();
        values.description = library->getDescription();
        values.onDevice = library->isOnThisDevice();
        values.allowNonOwnerToManage = library->isAllowNonOwnerToManage();
        values.forcedSync = library->isForcedSync();
        values.ownerText = library->getOwner();
        // A missing share list reads the same as an empty one.
        if (const auto shares = library->getShares()) {
            for (std::int32_t i = 0; i < shares->size(); ++i) {
                values.shares.push_back(shares->at(i));
            }
        }
        values.id = library->getId();
        values.canEdit = library->isThisUserCanEdit();
        values.isOwner = library->isThisUserIsOwner();
        return values;
    }

    // Writes back five fields only. The id, the owner and the rights in the values are ignored,
    // and shares go separately through setShareIds. Nothing is saved here: the caller has to call
    // saveLibrary afterwards.
    void setEditableValues(const ManageLibraryValues& values) override
    {
        if (const auto library = model_->getLibrary()) {
            library->setOnThisDevice(values.onDevice);
            library->setName(values.name);
            library->setDescription(values.description);
            library->setAllowNonOwnerToManage(values.allowNonOwnerToManage);
            library->setForcedSync(values.forcedSync);
        }
    }

    void setName(const std::string& name) override
    {
        if (const auto library = model_->getLibrary()) {
            library->setName(name);
        }
    }

    // Hands over a complete new list instead of adding to the old one, so the caller passes every
    // id that is to stay.
    void setShareIds(const std::vector<std::int64_t>& ids) override
    {
        if (const auto library = model_->getLibrary()) {
            const auto vector = Pontrel::Vector_int64_t::make();
            for (const std::int64_t id : ids) {
                vector->push_back(id);
            }
            library->setShareIds(vector);
        }
    }

    // A missing list gives an empty vector, and null ids are passed over instead of being made
    // into items.
    std::vector<std::shared_ptr<Pontrel::NodeItem>> contents() override
    {
        std::vector<std::shared_ptr<Pontrel::NodeItem>> items;
        if (const auto ids = model_->getLibraryContents()) {
            for (std::int32_t i = 0; i < ids->size(); ++i) {
                if (const auto id = ids->at(i)) {
                    items.push_back(Pontrel::NodeItem::create(id));
                }
            }
        }
        return items;
    }

    // An item that is null or has no node id is ignored without a sign to the caller. The overload
    // for a bare node keeps the same rule.
    void addContentsNode(const std::shared_ptr<Pontrel::NodeItem>& item) override
    {
        if (item && item->nodeID()) {
            model_->addLibraryChannelNode(item->nodeID());
        }
    }

    void addContentsNode(const std::shared_ptr<Pontrel::Node>& node) override
    {
        if (node && node->getID()) {
            model_->addLibraryChannelNode(node->getID());
        }
    }

    void removeContentsAt(int index) override { model_->removeLibraryChannelNode(static_cast<std::int32_t>(index)); }
    void saveLibrary() override { model_->saveLibrary(); }
    void deleteLibrary() override { model_->deleteLibrary(); }

    // Copies the matches out section by section, so sections[1][0] is the first row of the second
    // section. No value means that there was no list to read. A result with waitingForData set is
    // provisional: asking again with the same text reads the same kept list, by then perhaps
    // filled.
    std::optional<ManageLibraryUserMatches> filteredUsers(const std::string& text) override
    {
        const auto list = filteredList(text);
        if (!list) {
            return std::nullopt;
        }
        ManageLibraryUserMatches matches;
        matches.waitingForData = list->isWaitingForData();
        for (std::int32_t s = 0; s < list->getNumberOfSections(); ++s) {
            auto& section = matches.sections.emplace_back();
            for (std::int32_t r = 0; r < list->getNumberOfRowsInSection(s); ++r) {
                section.push_back(list->getItem(s, r));
            }
        }
        return matches;
    }

private:
    // A list asked for once is kept, so that a search still waiting is read
    // again once answered instead of being asked anew; a text that narrows
    // an answered search is filtered from its rows.
    std::shared_ptr<Pontrel::UserList> filteredList(const std::string& text)
    {
        // An exact match wins before the user list is asked for, so a text seen earlier costs no
        // new request.
        if (const auto kept = filtered_.find(text); kept != filtered_.end()) {
            return kept->second;
        }
        const auto users = model_->getAllUsers();
        if (!users) {
            return nullptr;
        }
        std::shared_ptr<Pontrel::UserList> list;
        if (text.empty()) {
            list = users;
        } else {
            // Looks for the longest kept text that begins the new one and has its answer. With "a"
            // and "an" answered, "anna" raises length from 1 to 2 and is filtered from the rows of
            // "an"; while "an" still waits, the rows of "a" are used. The comparison is by exact
            // bytes, so "An" doesn't serve "anna". With no match the full user list is filtered.
            std::shared_ptr<Pontrel::UserList> narrowest;
            std::size_t length = 0;
            for (const auto& [keptText, keptList] : filtered_) {
                if (!keptText.empty() && keptText.size() > length && keptList && !keptList->isWaitingForData()
                    && text.compare(0, keptText.size(), keptText) == 0) {
                    narrowest = keptList;
                    length = keptText.size();
                }
            }
            list = (narrowest ? narrowest : users)->getFilteredList(text);
        }
        // Kept for the life of this model object. editModel and createModel make a new object each
        // time, so these entries don't carry over from one edited library to the next.
        filtered_[text] = list;
        return list;
    }

    std::shared_ptr<Pontrel::EditLibraryViewModel> model_;
    std::map<std::string, std::shared_ptr<Pontrel::UserList>> filtered_;
};

// Asks for the server and the data store anew on each call and keeps neither, because either can
// be absent or replaced between calls. The methods that need one answer with null, false or an
// empty result when it is absent.
class BridgeServices : public ManageLibraryServices {
public:
    bool hasServer() override { return Pontrel::getServer() != nullptr; }

    // Three answers: no value without a server, otherwise whether its version is at least 4.1.0. A
    // 4.0.9 server gives false and a 4.1.0 server true, so callers must not treat a missing value
    // as false by accident.
    std::optional<bool> serverDeletesLibraries() override
    {
        const auto server = Pontrel::getServer();
        return server ? std::optional<bool>(server->versionIsAtLeast(4, 1, 0)) : std::nullopt;
    }

    // False covers a missing data store as well as an update that didn't start, so the caller
    // shouldn't wait for a finish event after it.
    bool startLibraryRefresh() override
    {
        const auto libraries = deviceLibraries();
        return libraries && libraries->updateLibraries();
    }

    std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> libraryRows() override
    {
        std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> rows;
        const auto libraries = deviceLibraries();
        // The bridge hands out a copy made under the list's lock.
        const auto list = libraries ? libraries->getLibraryList() : nullptr;
        if (list) {
            for (std::int32_t i = 0; i < list->size(); ++i) {
                rows.push_back(list->at(i));
            }
        }
        return rows;
    }

    bool hasDataStore() override { return Pontrel::getDataStore() != nullptr; }

    // Uses only the id of the library passed in and looks up the current row by it, so a row
    // object from an older list still works. A library that has gone since then gives null.
    std::shared_ptr<Pontrel::Node> browseNode(const Pontrel::DeviceLibrary& library) override
    {
        const auto libraries = deviceLibraries();
        if (!libraries) {
            return nullptr;
        }
        const auto row = libraries->getDeviceLibrary(library.getIden());
        return row ? libraries->getBrowseNode(row) : nullptr;
    }

    // Null means either that there is no server or that the bridge made no view model; the caller
    // can't tell which from the result.
    std::unique_ptr<ManageLibraryModel> editModel(const std::shared_ptr<Pontrel::Node>& node) override
    {
        const auto server = Pontrel::getServer();
        if (!server) {
            return nullptr;
        }
        const auto model = Pontrel::EditLibraryViewModel::newEditLibraryViewModel(server, node, node);
        return model ? std::make_unique<BridgeLibraryModel>(model) : nullptr;
    }

    std::unique_ptr<ManageLibraryModel> createModel() override
    {
        const auto server = Pontrel::getServer();
        if (!server) {
            return nullptr;
        }
        const auto model = Pontrel::EditLibraryViewModel::newCreateLibraryViewModel(server);
        return model ? std::make_unique<BridgeLibraryModel>(model) : nullptr;
    }

    // Drops the earlier subscriptions first, so a second call replaces the handlers instead of
    // having each event handled twice. Each lambda keeps its own copy of its handler, and the
    // struct passed in needn't outlive the call.
    void subscribe(const ManageLibraryEventHandlers& handlers) override
    {
        subscriptions_.unsubscribeAll();
        const auto bus = Pontrel::ApplicationServices::instance()->eventBus;
        subscriptions_.subscribeOnMain(bus->deviceLibrariesFetchFinished(),
                                       [h = handlers.fetchFinished](const auto& event) {
                                           h(event && event->getFailed());
                                       });
        subscriptions_.subscribeOnMain(bus->saveLibrarySuccess(), [h = handlers.saveSucceeded](const auto& event) {
            // An empty event still reaches the handler, with id 0 here and with an empty message
            // in the failure cases, so handlers must accept those values.
            h(event ? event->getLibraryId() : 0);
        });
        subscriptions_.subscribeOnMain(bus->saveLibraryFailure(), [h = handlers.saveFailed](const auto& event) {
            h(event ? event->getMessage() : std::string());
        });
        subscriptions_.subscribeOnMain(bus->libraryContentsUpdated(),
                                       [h = handlers.contentsUpdated](const auto&) { h(); });
        subscriptions_.subscribeOnMain(bus->deleteLibrarySuccess(),
                                       [h = handlers.deleteSucceeded](const auto&) { h(); });
        subscriptions_.subscribeOnMain(bus->deleteLibraryFailure(), [h = handlers.deleteFailed](const auto& event) {
            h(event ? event->getMessage() : std::string());
        });
    }

    // Stops the events set up by subscribe. The wait for user lists has its own subscription and
    // goes on.
    void unsubscribe() override { subscriptions_.unsubscribeAll(); }

    // Queues a callback for the next user list update; it runs once and must be queued again to
    // hear of a later one. The first call makes the bus subscription, and later calls only add to
    // the queue, so any number of waiters share a single subscription.
    void whenUsersUpdated(std::function<void()> callback) override
    {
        waiting_->push_back(std::move(callback));
        if (usersSubscribed_) {
            return;
        }
        usersSubscribed_ = true;
        // The handler holds the queue weakly: once this object is destroyed, an event still on its
        // way finds no queue and does nothing.
        std::weak_ptr<std::vector<std::function<void()>>> waiting = waiting_;
        userSubscriptions_.subscribeOnMain(Pontrel::ApplicationServices::instance()->eventBus->userListUpdated(),
                                           [waiting](const auto&) {
                                               const auto callbacks = waiting.lock();
                                               if (!callbacks) {
                                                   return;
                                               }
                                               // The queue is emptied before the first call. A
                                               // callback may queue itself again through
                                               // whenUsersUpdated; it then waits for the next
                                               // update, and the loop's own list isn't changed
                                               // while it is being walked.
                                               const auto due = std::move(*callbacks);
                                               callbacks->clear();
                                               for (const auto& call : due) {
                                                   call();
                                               }
                                           });
    }

    void logError(const std::string& message) override { Halvik::Log::error(message); }

    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

private:
    // Null without a data store, so each caller has to test the result.
    static std::shared_ptr<Pontrel::DeviceLibraries> deviceLibraries()
    {
        const auto store = Pontrel::getDataStore();
        return store ? store->getDeviceLibraries() : nullptr;
    }

    Halvik::Subscriptions subscriptions_;
    // Apart from subscriptions_ for a reason: subscribe and unsubscribe empty that set. Were the
    // user list subscription in it, it would be lost while usersSubscribed_ stayed true, and
    // queued callbacks would never run.
    Halvik::Subscriptions userSubscriptions_;
    bool usersSubscribed_ = false;
    std::shared_ptr<std::vector<std::function<void()>>> waiting_ =
        std::make_shared<std::vector<std::function<void()>>>();
};

// Turns the controller's alert descriptions into message boxes over the page. The parent is not
// owned and has to outlive this object.
class BoxAlerts : public ManageLibraryAlerts {
public:
    explicit BoxAlerts(QWidget* parent) : parent_(parent) {}

    // Blocks until the box has ended. The number returned comes from the alert manager's modal
    // run, so it is to be compared with that manager's codes and not with Qt's standard buttons.
    int runModal(const ManageLibraryAlert& alert) override
    {
        QMessageBox box(parent_);
        box.setIcon(alert.style == ManageLibraryAlert::Style::critical  ? QMessageBox::Critical
                    : alert.style == ManageLibraryAlert::Style::warning ? QMessageBox::Warning
                                                                        : QMessageBox::Information);
        // Set explicitly because Qt would otherwise guess the format, and a message that looks
        // like markup would be rendered instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.setText(manageText(alert.message));
        box.setInformativeText(manageText(alert.informative));
        std::vector<QPushButton*> buttons;
        for (const std::string& title : alert.buttons) {
            // All buttons get the same role, so Qt finds no cancel button among two or more, and
            // Escape then has no effect. A lone button does answer to Escape.
            buttons.push_back(box.addButton(manageText(title), QMessageBox::AcceptRole));
        }
        if (!buttons.empty()) {
            // Picks the button that Return presses, counted from 0. With two buttons, returnButton
            // 1 picks the second, while -1 or 2 is out of range and falls back to the first.
            const int chosen = alert.returnButton >= 0 && alert.returnButton < static_cast<int>(buttons.size())
                                   ? alert.returnButton
                                   : 0;
            box.setDefaultButton(buttons[static_cast<std::size_t>(chosen)]);
            for (QPushButton* button : buttons) {
                // An auto-default button becomes the default while it has the focus. Leaving the
                // property on for the chosen button alone keeps Return from moving to another one
                // as the focus moves.
                button->setAutoDefault(button == buttons[static_cast<std::size_t>(chosen)]);
            }
        }
        return static_cast<int>(Pontrel::AlertManager::instance()->showModal(box));
    }

    void showConnectionFailure() override
    {
        Pontrel::AlertManager::instance()->showAlert(localized("kvq.connection.failure"),
                                                     localized("kvq.connection.failure.libraries"), nullptr,
                                                     localized("ios.ok"));
    }

private:
    QWidget* parent_;
};

} // namespace

// ---- the widgets

class ManageLibraryPage::ChooserAnswer : public NetworkBrowserWindowControllerDelegate {
public:
    ChooserAnswer() = default;
    // Only records the choice; runContentsChooser reads it after the modal run has returned. A
    // null set is recorded as an empty choice.
    void browseFinishedWithSelectedNodeItems(const std::shared_ptr<const NetworkBrowserItemSet>& items) override
    {
        std::vector<std::shared_ptr<Pontrel::NodeItem>> chosen;
        if (items) {
            chosen.assign(items->begin(), items->end());
        }
        answer_ = std::move(chosen);
    }
    // Without a value until the browser reports a choice, so a run closed without one leaves it
    // unset.
    std::optional<std::vector<std::shared_ptr<Pontrel::NodeItem>>> answer_;
};

// Lays out the library list on the left and, on the right, the no-permission label, the three
// detail tabs and the Cancel and Apply buttons. No signal is connected here; that waits for
// attach. The page starts without rows, with the tabs and the label hidden.
ManageLibraryPage::ManageLibraryPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("manageLibraryPage"));
    auto* outer = new QHBoxLayout(this);

    // The list column.
    auto* listColumn = new QVBoxLayout;
    libraryList_ = new QListView(this);
    libraryList_->setObjectName(QStringLiteral("libraryList"));
    // One model for the page's whole life: setLibraryRows clears and refills it. Setting another
    // model on the view would also replace the selection model, and with it the connection made in
    // attach.
    rows_ = new QStandardItemModel(this);
    libraryList_->setModel(rows_);
    // Lets the view measure one row and use its size for the rest, which holds because
    // setLibraryRows gives every row the same size hint.
    libraryList_->setUniformItemSizes(true);
    libraryList_->setIconSize(QSize(24, 24));
    libraryList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row's text joins name and description, so it must not be edited in place; the name is
    // changed in the General tab.
    libraryList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    libraryList_->setMinimumWidth(220);
    listColumn->addWidget(libraryList_, 1);
    auto* listButtons = new QHBoxLayout;
    addRemove_ = manageSegments(this, listButtons, "librarySegment");
    loading_ = new QProgressBar(this);
    loading_->setObjectName(QStringLiteral("loadLibrariesSpinner"));
    // Equal limits make the bar a busy indicator that runs without a known end.
    loading_->setRange(0, 0);
    loading_->setMaximumWidth(80);
    loading_->setTextVisible(false);
    loading_->hide();
    listButtons->addStretch(1);
    listButtons->addWidget(loading_);
    listColumn->addLayout(listButtons);
    outer->addLayout(listColumn);

    // The editor column.
    auto* editorColumn = new QVBoxLayout;
    noPermission_ = new QLabel(QStringLiteral("osx.library.noPermissionToEdit"), this);
    noPermission_->setObjectName(QStringLiteral("noPermissionToEditLabel"));
    noPermission_->setAlignment(Qt::AlignCenter);
    noPermission_->hide();
    editorColumn->addWidget(noPermission_);
    detailTabs_ = new QTabWidget(this);
    detailTabs_->setObjectName(QStringLiteral("detailTabView"));

    auto* general = new QWidget(detailTabs_);
    auto* generalColumn = new QVBoxLayout(general);
    auto* form = new QFormLayout;
    // Rows keep their natural height; the room left stays below them.
    generalColumn->addLayout(form);
    generalColumn->addStretch(1);
    name_ = new QLineEdit(general);
    name_->setObjectName(QStringLiteral("libraryName"));
    description_ = new QPlainTextEdit(general);
    description_->setObjectName(QStringLiteral("libraryDescription"));
    description_->setMaximumHeight(90);
    owner_ = new QLabel(general);
    owner_->setObjectName(QStringLiteral("ownerLabel"));
    sync_ = new QCheckBox(QStringLiteral("osx.library.syncThisLibrary"), general);
    sync_->setObjectName(QStringLiteral("syncThisLibrary"));
    form->addRow(new QLabel(QStringLiteral("osx.library.name"), general), name_);
    form->addRow(new QLabel(QStringLiteral("osx.library.description"), general), description_);
    form->addRow(new QLabel(QStringLiteral("osx.library.owner"), general), owner_);
    form->addRow(QString(), sync_);
    allowControl_ = new QCheckBox(QStringLiteral("osx.library.allowControl"), general);
    allowControl_->setObjectName(QStringLiteral("allowControl"));
    allowExplanation_ = new QLabel(general);
    allowExplanation_->setObjectName(QStringLiteral("allowControlExplanation"));
    allowExplanation_->setWordWrap(true);
    forceDownload_ = new QCheckBox(QStringLiteral("osx.library.forceDownload"), general);
    forceDownload_->setObjectName(QStringLiteral("forceDownload"));
    forceExplanation_ = new QLabel(general);
    forceExplanation_->setObjectName(QStringLiteral("forceDownloadExplanation"));
    forceExplanation_->setWordWrap(true);
    for (QLabel* explanation : {allowExplanation_, forceExplanation_}) {
        explanation->setStyleSheet(QStringLiteral("color: palette(dark); margin-left: 22px;"));
    }
    form->addRow(QString(), allowControl_);
    form->addRow(QString(), allowExplanation_);
    form->addRow(QString(), forceDownload_);
    form->addRow(QString(), forceExplanation_);
    detailTabs_->addTab(general, QStringLiteral("osx.library.tab.general"));

    auto* sharing = new QWidget(detailTabs_);
    auto* sharingColumn = new QVBoxLayout(sharing);
    auto* sharingForm = new QFormLayout;
    sharingColumn->addLayout(sharingForm);
    sharingColumn->addStretch(1);
    shares_ = new ShareTokenField(sharing);
    shares_->setObjectName(QStringLiteral("sharedTokens"));
    sharingForm->addRow(new QLabel(QStringLiteral("osx.library.sharedWith"), sharing), shares_);
    detailTabs_->addTab(sharing, QStringLiteral("osx.library.tab.sharing"));

    auto* contentsTab = new QWidget(detailTabs_);
    auto* contentsColumn = new QVBoxLayout(contentsTab);
    contentsList_ = new QListView(contentsTab);
    contentsList_->setObjectName(QStringLiteral("contentsBrowser"));
    // Several entries can be marked here at once, unlike in the library list; selectedContentsRows
    // returns all of them.
    contentsList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    contents_ = new SingleColBrowserDelegate(this);
    contents_->setBrowser(contentsList_);
    contentsColumn->addWidget(contentsList_, 1);
    auto* contentsButtons = new QHBoxLayout;
    contentsAddRemove_ = manageSegments(contentsTab, contentsButtons, "contentsSegment");
    contentsButtons->addStretch(1);
    contentsColumn->addLayout(contentsButtons);
    detailTabs_->addTab(contentsTab, QStringLiteral("osx.library.tab.contents"));
    detailTabs_->hide();
    editorColumn->addWidget(detailTabs_, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("ios.cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    apply_ = new QPushButton(QStringLiteral("osx.library.apply"), this);
    apply_->setObjectName(QStringLiteral("applyButton"));
    // Both stay off until setApplyCancelEnabled turns them on together, as there is nothing to
    // apply or take back yet.
    cancel_->setEnabled(false);
    apply_->setEnabled(false);
    actions->addWidget(cancel_);
    actions->addWidget(apply_);
    editorColumn->addLayout(actions);
    outer->addLayout(editorColumn, 1);

    // The texts given above are keys, so this has to run after the widgets have been made. The two
    // sheets are built later and localise themselves.
    LocalizationUtil::localizeView(this);
    buildCreateSheet();
    buildSaveSheet();
}

ManageLibraryPage::~ManageLibraryPage() = default;

// Made once and reused; showCreateSheet fills in the prompt and the name each time. The sheet
// closes nothing by itself when a button is clicked: both buttons only report to the controller,
// which ends it with closeCreateSheet.
void ManageLibraryPage::buildCreateSheet()
{
    createSheet_ = new QDialog(this);
    createSheet_->setObjectName(QStringLiteral("createNewLibraryWindow"));
    createSheet_->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(createSheet_);
    createLabel_ = new QLabel(createSheet_);
    createLabel_->setObjectName(QStringLiteral("createNewLibraryLabel"));
    createLabel_->setWordWrap(true);
    createName_ = new QLineEdit(createSheet_);
    createName_->setObjectName(QStringLiteral("createNewLibraryTextField"));
    createName_->setMinimumWidth(320);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    createCancel_ = new QPushButton(QStringLiteral("ios.cancel"), createSheet_);
    createOK_ = new QPushButton(QStringLiteral("osx.library.create"), createSheet_);
    // Return in the name field then presses Create.
    createOK_->setDefault(true);
    buttons->addWidget(createCancel_);
    buttons->addWidget(createOK_);
    column->addWidget(createLabel_);
    column->addWidget(createName_);
    column->addLayout(buttons);
    LocalizationUtil::localizeView(createSheet_);
}

// Holds only a text and a busy bar, with no button of its own; the controller opens and closes it
// around a save.
void ManageLibraryPage::buildSaveSheet()
{
    saveSheet_ = new QDialog(this);
    saveSheet_->setObjectName(QStringLiteral("savingProgressWindow"));
    saveSheet_->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(saveSheet_);
    column->addWidget(new QLabel(QStringLiteral("osx.library.savingProgress"), saveSheet_));
    auto* spinner = new QProgressBar(saveSheet_);
    spinner->setObjectName(QStringLiteral("saveSpinner"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMinimumWidth(220);
    column->addWidget(spinner);
    LocalizationUtil::localizeView(saveSheet_);
}

// Connects every widget to the controller and gives the share field its rules. Call it once, since
// a second call would connect each signal again and report every action twice. The lambdas hold
// the controller by plain pointer, so it must be alive whenever a widget signals.
void ManageLibraryPage::attach(ManageLibraryViewController& controller)
{
    controller_ = &controller;
    auto* c = &controller;
    // Signals that only the user causes are chosen here: textEdited isn't sent by setText, nor
    // clicked by setChecked. The controller can therefore fill the fields without being told of a
    // change. The description has no such signal, which is why setDescriptionText blocks it.
    connect(name_, &QLineEdit::textEdited, this, [c] { c->textChanged(); });
    connect(description_, &QPlainTextEdit::textChanged, this, [c] { c->textChanged(); });
    connect(sync_, &QCheckBox::clicked, this, [c] { c->textChanged(); });
    connect(allowControl_, &QCheckBox::clicked, this, [c] { c->advancedCheckboxClicked(); });
    connect(forceDownload_, &QCheckBox::clicked, this, [c] { c->advancedCheckboxClicked(); });
    connect(apply_, &QPushButton::clicked, this, [c] { c->applyPressed(); });
    connect(cancel_, &QPushButton::clicked, this, [c] { c->cancelPressed(); });
    // The id is the one given in manageSegments: 0 for the plus, 1 for the minus.
    connect(addRemove_, &QButtonGroup::idClicked, this, [c](int id) { c->segmentPressed(id); });
    connect(contentsAddRemove_, &QButtonGroup::idClicked, this, [c](int id) { c->contentsSegmentPressed(id); });
    connect(createOK_, &QPushButton::clicked, this, [c] { c->createOKClicked(); });
    connect(createCancel_, &QPushButton::clicked, this, [c] { c->createCancelClicked(); });
    connect(createSheet_, &QDialog::rejected, this, [this, c] {
        // Escape and the close control cancel; the sheet's own buttons have
        // answered already.
        if (!createClosing_) {
            c->createCancelClicked();
        }
    });
    connect(detailTabs_, &QTabWidget::currentChanged, this,
            [this](int index) { LocalizationUtil::localizeView(detailTabs_->widget(index)); });
    connect(libraryList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, c] {
        if (!observing_) {
            return;
        }
        // Sends the complete current selection as row numbers, not the difference the signal
        // carries. The list allows a single selection, so there is one row or none, and an empty
        // vector means that nothing is selected.
        std::vector<std::int64_t> rows;
        for (const QModelIndex& index : libraryList_->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        c->selectionChanged(rows);
    });
    shares_->setEdited([c] { c->textChanged(); });
    ShareTokenField::Rules rules;
    rules.displayString = &ManageLibraryViewController::displayString;
    // Repacks the controller's answer for the field. No value is passed on as no value, which
    // differs from an answer with an empty list of names.
    rules.completions = [c](const std::string& text) -> std::optional<std::pair<std::vector<std::string>, int>> {
        const auto answer = c->completions(text);
        if (!answer) {
            return std::nullopt;
        }
        return std::make_pair(answer->names, answer->preselected);
    };
    rules.representedObject = [c](const std::string& text) { return c->representedObject(text); };
    rules.tokensToAdd = &ManageLibraryViewController::tokensToAdd;
    shares_->setRules(std::move(rules));
    // The way back for names that come after the question: the controller calls this with the text
    // they belong to, and the field takes it from there.
    controller.setCompletionsArrived([this](const std::string& text) { shares_->completionsArrived(text); });
}

void ManageLibraryPage::setApplyCancelEnabled(bool enabled)
{
    apply_->setEnabled(enabled);
    cancel_->setEnabled(enabled);
}

void ManageLibraryPage::setSyncChecked(bool on)
{
    sync_->setChecked(on);
}

bool ManageLibraryPage::syncChecked()
{
    return sync_->isChecked();
}

void ManageLibraryPage::setNameText(const std::string& text)
{
    name_->setText(manageText(text));
}

std::string ManageLibraryPage::nameText()
{
    return name_->text().toStdString();
}

void ManageLibraryPage::setDescriptionText(const std::string& text)
{
    // setPlainText sends textChanged just as typing does; unblocked, loading a library would be
    // reported as an edit.
    const QSignalBlocker quiet(description_);
    description_->setPlainText(manageText(text));
}

std::string ManageLibraryPage::descriptionText()
{
    return description_->toPlainText().toStdString();
}

void ManageLibraryPage::setOwnerText(const std::string& text)
{
    owner_->setText(manageText(text));
}

void ManageLibraryPage::setAllowControlChecked(bool on)
{
    allowControl_->setChecked(on);
}

bool ManageLibraryPage::allowControlChecked()
{
    return allowControl_->isChecked();
}

void ManageLibraryPage::setForceDownloadChecked(bool on)
{
    forceDownload_->setChecked(on);
}

bool ManageLibraryPage::forceDownloadChecked()
{
    return forceDownload_->isChecked();
}

void ManageLibraryPage::setAllowControlExplanation(const std::string& text)
{
    allowExplanation_->setText(manageText(text));
}

void ManageLibraryPage::setForceDownloadExplanation(const std::string& text)
{
    forceExplanation_->setText(manageText(text));
}

void ManageLibraryPage::setShareTokens(const std::vector<ShareToken>& tokens)
{
    shares_->setTokens(tokens);
}

std::optional<std::vector<ShareToken>> ManageLibraryPage::shareTokens()
{
    return shares_->objectValue();
}

void ManageLibraryPage::setContents(const std::vector<std::shared_ptr<Pontrel::NodeItem>>& items)
{
    contents_->setNodeItems(items);
    contents_->refreshBrowser();
}

std::vector<int> ManageLibraryPage::selectedContentsRows()
{
    // The set gives each row once and in ascending order, so rows marked as 4, 1, 3 come back as
    // 1, 3, 4.
    const std::set<int> rows = contents_->selectedNodeItems();
    return {rows.begin(), rows.end()};
}

void ManageLibraryPage::setDetailVisible(bool visible)
{
    detailTabs_->setVisible(visible);
}

bool ManageLibraryPage::detailVisible()
{
    // Tells whether the tabs were hidden on purpose. isVisible would also be false while the page
    // or its window isn't on screen, and the controller would get the wrong answer before the
    // window is shown.
    return !detailTabs_->isHidden();
}

void ManageLibraryPage::selectFirstDetailTab()
{
    detailTabs_->setCurrentIndex(0);
}

void ManageLibraryPage::setNoPermissionVisible(bool visible)
{
    noPermission_->setVisible(visible);
}

void ManageLibraryPage::setDeleteSegmentEnabled(bool enabled)
{
    // Button 1 is the minus; the plus is left alone.
    addRemove_->button(1)->setEnabled(enabled);
}

// Rebuilds the list with one row per entry in the given order, so a row number from the selection
// is also the index into this vector. No entry may be null. The old selection is lost, and the
// caller sets it again with setSelectedRow.
void ManageLibraryPage::setLibraryRows(const std::vector<std::shared_ptr<Pontrel::DeviceLibrary>>& rows)
{
    // Keeps the refill from reaching the controller as a selection change.
    const QSignalBlocker quiet(libraryList_->selectionModel());
    rows_->clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& library = *rows[i];
        // One item carries two lines: the name, a line break, then the description.
        auto* item = new QStandardItem(manageText(Pontrel::name(library)) + QLatin1Char('\n')
                                       + manageText(Pontrel::desc(library)));
        // Libraries without a picture simply get no icon.
        if (const auto picture = Pontrel::sharedIndicator(library)) {
            item->setIcon(QIcon(QPixmap::fromImage(*picture)));
        }
        item->setSizeHint(QSize(0, 60));
        item->setEditable(false);
        rows_->appendRow(item);
    }
}

// Selects a row, or clears the selection when there is no value or the row doesn't exist. With
// three rows, 2 selects the last, while 3 or -1 clears. With observation on, the change reaches
// the controller just as a click would.
void ManageLibraryPage::setSelectedRow(std::optional<std::int64_t> row)
{
    // Optional, so that the blocker exists only while observation is off and then lasts to the end
    // of the method.
    std::optional<QSignalBlocker> quiet;
    if (!observing_) {
        quiet.emplace(libraryList_->selectionModel());
    }
    if (row && *row >= 0 && *row < rows_->rowCount()) {
        libraryList_->selectionModel()->select(rows_->index(static_cast<int>(*row), 0),
                                               QItemSelectionModel::ClearAndSelect);
        // Moves the current row along without touching the selection, so the arrow keys go on from
        // the selected row.
        libraryList_->selectionModel()->setCurrentIndex(rows_->index(static_cast<int>(*row), 0),
                                                        QItemSelectionModel::NoUpdate);
    } else {
        libraryList_->selectionModel()->clearSelection();
    }
    if (quiet) {
        // The view repaints from the model's state, not from the signal.
        libraryList_->viewport()->update();
    }
}

// While off, the handler made in attach ignores changes and setSelectedRow sends none. The
// controller turns it off around changes of its own and must turn it on again, or the user's
// clicks go unheard.
void ManageLibraryPage::setObservingSelection(bool observing)
{
    observing_ = observing;
}

void ManageLibraryPage::setLoadingSpinner(bool running)
{
    loading_->setVisible(running);
}

// Finishes what the user is typing, so that the values read next are complete. It does nothing
// when the focus is outside the page; the sheets are windows of their own, and isAncestorOf
// doesn't count widgets in another window.
void ManageLibraryPage::endEditing()
{
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        // The share field is told to take up its typed text before the focus goes, whichever field
        // of the page has it.
        shares_->commitTyping();
        focused->clearFocus();
    }
}

// Returns at once, as open doesn't wait. The answer comes later through the button and rejected
// connections made in attach.
void ManageLibraryPage::showCreateSheet(const std::string& prompt, const std::string& name)
{
    createLabel_->setText(manageText(prompt));
    createName_->setText(manageText(name));
    // The suggested name is selected whole, so typing replaces it.
    createName_->selectAll();
    createName_->setFocus();
    createSheet_->open();
}

std::string ManageLibraryPage::createSheetName()
{
    return createName_->text().toStdString();
}

void ManageLibraryPage::closeCreateSheet()
{
    // reject sends the rejected signal, which attach takes for a cancel. The flag marks this close
    // as the page's own; without it, closing after a successful Create would call
    // createCancelClicked, and a cancel that closes the sheet would call itself again.
    createClosing_ = true;
    createSheet_->reject();
    createClosing_ = false;
}

// Returns at once with the sheet open. It is window-modal, so the page behind it takes no input
// while the save runs.
void ManageLibraryPage::showSaveProgress()
{
    saveSheet_->open();
}

void ManageLibraryPage::closeSaveProgress()
{
    saveSheet_->hide();
}

// Runs the browser for picking contents and returns after it has closed. The browser and its
// answer object are made on first use and kept for later runs.
void ManageLibraryPage::runContentsChooser()
{
    if (!chooser_) {
        chooser_ = new NetworkBrowserWindowController(this);
        chooserAnswer_ = std::make_shared<ChooserAnswer>();
        chooser_->setDelegate(chooserAnswer_);
    }
    // Both objects are reused, so the last run's answer and check marks must go first; otherwise a
    // run that is cancelled would deliver the earlier choice once more.
    chooserAnswer_->answer_.reset();
    chooser_->resetCheckedItems();
    // A live window: its rows keep loading while only the core scheduler's
    // timers wait.
    execLiveModal(*chooser_);
    // A run without a choice becomes an empty vector, so the controller is told in either case and
    // has to take empty as nothing to add.
    const auto answer = chooserAnswer_->answer_.value_or(std::vector<std::shared_ptr<Pontrel::NodeItem>>{});
    // Null until attach has run.
    if (controller_) {
        controller_->browseFinished(answer);
    }
}

// ---- the page with its real parts

struct ManageLibraryViewController::Owned {
    // Members are initialised in the order they are declared, so the page must stay declared
    // before the alerts, which take it as their parent.
    explicit Owned(QWidget* parent) : page(new ManageLibraryPage(parent)), alerts(page) {}
    // A plain pointer that Owned doesn't delete: a parent widget owns the page, or else the
    // controller's destructor deletes it.
    ManageLibraryPage* page;
    BridgeServices services;
    BoxAlerts alerts;
};

// Builds the real page, services and alerts in one step and keeps plain pointers to them, valid
// for as long as owned_ holds the parts.
ManageLibraryViewController::ManageLibraryViewController(QWidget* parent) : owned_(std::make_unique<Owned>(parent))
{
    view_ = owned_->page;
    services_ = &owned_->services;
    alerts_ = &owned_->alerts;
    widget_ = owned_->page;
    // Comes last, so that no widget signal can reach the controller before its view, services and
    // alerts are set.
    owned_->page->attach(*this);
}

// Marks the controller as gone, then stops the bus handlers that call into it, and only after that
// deals with the page.
ManageLibraryViewController::~ManageLibraryViewController()
{
    *alive_ = false;
    alive_.reset();
    if (owned_) {
        owned_->services.unsubscribe();
        // A page with a parent is left for that parent to delete; one without would otherwise be
        // leaked.
        if (!owned_->page->parent()) {
            delete owned_->page;
        }
    }
}
