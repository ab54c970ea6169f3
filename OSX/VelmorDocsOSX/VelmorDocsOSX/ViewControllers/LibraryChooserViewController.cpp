/*
 * Runs the page where libraries are chosen for this device and the choices applied or discarded.
 * hasBeenShown subscribes and asks for a fetch; dataFetchFinished takes the answer and refills or
 * clears the list model. updateUIfromModel works out the buttons, size text, spinner and message
 * from the row count, the two request flags and the dirty state. That dirty state belongs to the
 * data store's device-library list, which is looked up again at each use, not to this class.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryChooserViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/DeviceLibraryListModel.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LibraryChooserCell.h"

#include "Halvik/Util/Formatter.h"
#include "Ostrum/Debug/Channel.h"
#include "Pontrel/Managers/AlertManager.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_libraries.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/generated/Wrappers/Sync.h"

#include <QtCore/QPointer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

constexpr const char* kChooserChannel = "LibraryChooserViewController";

QString chooserText(const char* key)
{
    return QString::fromStdString(Pontrel::localized(key));
}

// The bridge's one application, not a new wrapper of the core's.
std::shared_ptr<Pontrel::Application> chooserApplication()
{
    return Pontrel::ApplicationServices::instance();
}

} // namespace

LibraryChooserViewController::LibraryChooserViewController()
{
    // The widgets must exist before they are localized or updated: updateUIfromModel uses its
    // pointers without checking them.
    buildView();
    LocalizationUtil::localizeView(view_.get());
    updateUIfromModel();
}

LibraryChooserViewController::~LibraryChooserViewController()
{
    subscriptions_.unsubscribeAll();
}

QWidget* LibraryChooserViewController::view() const
{
    return view_.get();
}

void LibraryChooserViewController::buildView()
{
    view_ = std::make_unique<QWidget>();
    view_->setObjectName(QStringLiteral("LibraryChooserView"));
    auto* layout = new QVBoxLayout(view_.get());

    auto* listArea = new QGridLayout();
    // The list, the spinner and the error text share grid cell 0,0. Siblings made later lie on
    // top, so the list has to be created first.
    model_ = new DeviceLibraryListModel(this);
    myLibraries_ = new QListView(view_.get());
    myLibraries_->setObjectName(QStringLiteral("myLibraries"));
    myLibraries_->setModel(model_);
    rowDelegate_ = new LibraryCollectionViewItem(myLibraries_);
    myLibraries_->setItemDelegate(rowDelegate_);
    // The view may then measure one row and use its size for the rest, so the row delegate must
    // give rows the same size.
    myLibraries_->setUniformItemSizes(true);
    myLibraries_->setSelectionMode(QAbstractItemView::SingleSelection);
    myLibraries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listArea->addWidget(myLibraries_, 0, 0);

    // Over the list, in its middle: the spinner and the empty or error text.
    spinner_ = new QProgressBar(view_.get());
    spinner_->setObjectName(QStringLiteral("spinner"));
    // An empty range turns the bar into a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(120);
    spinner_->hide();
    listArea->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    errorLabel_ = new QLabel(view_.get());
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->hide();
    listArea->addWidget(errorLabel_, 0, 0, Qt::AlignCenter);
    layout->addLayout(listArea, 1);

    auto* bottom = new QHBoxLayout();
    sizeLabel_ = new QLabel(view_.get());
    sizeLabel_->setObjectName(QStringLiteral("sizeLabel"));
    sizeLabel_->setTextFormat(Qt::PlainText);
    bottom->addWidget(sizeLabel_, 1);
    discardButton_ = new QPushButton(QStringLiteral("Discard"), view_.get());
    discardButton_->setObjectName(QStringLiteral("discardButton"));
    bottom->addWidget(discardButton_);
    applyButton_ = new QPushButton(QStringLiteral("Apply"), view_.get());
    applyButton_->setObjectName(QStringLiteral("applyButton"));
    applyButton_->setDefault(true);
    bottom->addWidget(applyButton_);
    layout->addLayout(bottom);

    connect(applyButton_, &QPushButton::clicked, this, [this] { doneChoosingLibraries(); });
    connect(discardButton_, &QPushButton::clicked, this, [this] { cancelChoosingLibraries(); });
    // Every change of a choice, so Apply, Discard and the size follow each click.
    connect(model_, &DeviceLibraryListModel::choiceChanged, this, [this] { updateUIfromModel(); });
}

void LibraryChooserViewController::hasBeenShown()
{
    shown_ = true;
    // Subscribed first, so no answer to this fetch can slip by.
    subscribe();
    refreshFromServer();
    updateUIfromModel();
}

void LibraryChooserViewController::subscribe()
{
    // Makes a repeated hasBeenShown harmless: without it each event would be handled once for
    // every subscription left over.
    subscriptions_.unsubscribeAll();
    const auto services = Pontrel::ApplicationServices::instance();
    if (!services || !services->eventBus) {
        return;
    }
    // Turns null when the page is destroyed, so a delivery that comes later does nothing.
    QPointer<LibraryChooserViewController> weak(this);
    subscriptions_.subscribeOnMain(services->eventBus->deviceLibrariesFetchFinished(),
                                   [weak](const std::shared_ptr<Pontrel::DeviceLibrariesFetchFinished>& event) {
                                       if (weak) {
                                           weak->dataFetchFinished(event);
                                       }
                                   });
    subscriptions_.subscribeOnMain(services->eventBus->deviceLibrariesSaveFinished(),
                                   [weak](const std::shared_ptr<Pontrel::DeviceLibrariesSaveFinished>& event) {
                                       if (weak) {
                                           weak->saveFinished(event);
                                       }
                                   });
}

// An answer that arrives while hidden is not heard, so the waiting flag may stay set. The next
// hasBeenShown starts a new fetch and settles it.
void LibraryChooserViewController::willBeHidden()
{
    shown_ = false;
    subscriptions_.unsubscribeAll();
}

// Null when the application or its data store is absent, so callers have to check. Asking anew
// each time also picks up a replaced data store.
std::shared_ptr<Pontrel::DeviceLibraries> LibraryChooserViewController::getDeviceLibraries() const
{
    const auto app = chooserApplication();
    const auto store = app ? app->getDataStore() : nullptr;
    return store ? store->getDeviceLibraries() : nullptr;
}

void LibraryChooserViewController::refreshFromServer()
{
    // Set before the request, so that an answer delivered during the call is not overwritten by a
    // late assignment.
    requestMadeButNoResponseYet_ = true;
    const auto libraries = getDeviceLibraries();
    if (!libraries || !libraries->updateLibraries()) {
        ZYR_ERROR(kChooserChannel, "Could not update the libraries list from the server");
        noFetchStarted();
    }
}

void LibraryChooserViewController::noFetchStarted()
{
    // No answer is coming: show the failure rather than wait for ever.
    requestMadeButNoResponseYet_ = false;
    // The rows are left alone here, unlike after a failed fetch. With rows on screen the failure
    // text stays hidden, since updateUIfromModel shows it only for an empty list.
    lastRequestReturnedError_ = true;
    updateUIfromModel();
}

void LibraryChooserViewController::dataFetchFinished(const std::shared_ptr<Pontrel::DeviceLibrariesFetchFinished>& event)
{
    requestMadeButNoResponseYet_ = false;
    // A missing event counts as a failed fetch.
    if (!event || event->getFailed()) {
        lastRequestReturnedError_ = true;
        // Emptying the list is what lets the failure text appear.
        model_->clear();
    } else {
        lastRequestReturnedError_ = false;
        model_->reload(getDeviceLibraries());
    }
    updateUIfromModel();
}

// Derives the whole page state afresh, so it can be called at any time and in any number.
void LibraryChooserViewController::updateUIfromModel()
{
    const bool dirty = changesPending();
    applyButton_->setEnabled(dirty);
    discardButton_->setEnabled(dirty);
    sizeLabel_->setText(chooserText("osx.libraries.selected") + QLatin1Char(' ') +
                        QString::fromStdString(Halvik::Formatter::formatFileSize(getSizeInBytesForSelectedLibraries())));
    // Both overlays start hidden, so nothing from the last state stays on screen when rows have
    // arrived.
    spinner_->hide();
    errorLabel_->hide();
    // With 0 rows and a first fetch running, the spinner shows. With 0 rows after a good fetch,
    // the empty text shows; after a failed one, the failure text replaces it. With 3 rows neither
    // overlay shows.
    if (model_->rowCount() == 0) {
        if (requestMadeButNoResponseYet_) {
            spinner_->show();
        } else {
            errorLabel_->setText(chooserText("osx.libraries.chooser.empty"));
            errorLabel_->show();
        }
        if (lastRequestReturnedError_) {
            errorLabel_->setText(chooserText("kvq.connection.failure.libraries"));
            errorLabel_->show();
        }
    }
    // Emitted on each call, whether or not the dirty state changed, so listeners should read
    // changesPending and not count signals.
    Q_EMIT pendingStateChanged();
}

std::int64_t LibraryChooserViewController::getSizeInBytesForSelectedLibraries() const
{
    return model_->selectedSize();
}

bool LibraryChooserViewController::changesPending() const
{
    // Without a device-library list there is nothing to apply, which counts as no pending changes.
    const auto libraries = getDeviceLibraries();
    return libraries && libraries->isDirty();
}

void LibraryChooserViewController::doneChoosingLibraries()
{
    performUpdateLibraries();
}

void LibraryChooserViewController::performUpdateLibraries()
{
    const auto app = chooserApplication();
    const auto server = app ? app->getServer() : nullptr;
    const auto libraries = getDeviceLibraries();
    // Offline, or with nothing changed, this returns without a message and leaves the choices as
    // they are.
    if (!server || !libraries || !libraries->isDirty() || !server->isOnline()) {
        return;
    }
    // The outcome of a started save comes through saveFinished; a refusal to start is only logged.
    if (!libraries->saveLibraries()) {
        ZYR_ERROR(kChooserChannel, "Could not update the libraries on the server");
    }
}

void LibraryChooserViewController::saveFinished(const std::shared_ptr<Pontrel::DeviceLibrariesSaveFinished>& event)
{
    // Refreshed before the early return, because the dirty state may have changed whatever the
    // outcome.
    updateUIfromModel();
    // The alert needs a reported failure and a visible window. A missing event raises none here,
    // although dataFetchFinished takes one as a failure.
    if (!event || !event->getFailed() || !view_->window()->isVisible()) {
        return;
    }
    ZYR_DEBUG(kChooserChannel, "Saving libraries failed");
    if (const auto alerts = Pontrel::AlertManager::instance()) {
        alerts->showAlert(Pontrel::localized("kvq.connection.failure"),
                          Pontrel::localized("kvq.connection.failure.libraries.save"), nullptr,
                          Pontrel::localized("ios.ok"));
    }
}

void LibraryChooserViewController::cancelChoosingLibraries()
{
    // The device-library list goes back first, then the model is told its choices were reset, and
    // only then is a new fetch asked for.
    if (const auto libraries = getDeviceLibraries()) {
        libraries->reset();
    }
    model_->choicesReset();
    refreshFromServer();
    // Needed after the request too: a started fetch does not update the page itself, and with no
    // rows the spinner has to appear.
    updateUIfromModel();
}
