/*
 * Shows the state of synchronisation in a small strip: a sync button with a turning image, a
 * progress bar with the current stage's name, and a second view for when the server cannot be
 * reached. Bus events come in through SyncStatusTarget, and a one-second timer runs beside them
 * during a sync; both lead to updateSyncProgress, which reads the sync controller and its tracker
 * rather than the event. When no sync is in progress, that method puts the strip to rest through
 * resetStatus. The controller handle arrives with DataStoreAvailable, and without it the buttons
 * request nothing.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SyncStatusViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Interface/ProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/Managers/AlertManagerOSX.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>

#include <algorithm>
#include <cmath>

namespace {

// QProgressBar holds integers, so the bar counts thousandths: a progress of 0.25 is the value 250.
constexpr int kBarSteps = 1000;

// The bus's target: owned by the bus for the life of the process (never
// unsubscribed), it forwards while the controller exists.
class SyncStatusTarget {
public:
    explicit SyncStatusTarget(SyncStatusViewController* controller) : controller_(controller) {}

    void datastoreAvailable(const EventPtr& event) { call(&SyncStatusViewController::onDatastoreAvailable, event); }
    void syncStart(const EventPtr& event) { call(&SyncStatusViewController::onSyncStart, event); }
    void statusChanged(const EventPtr& event) { call(&SyncStatusViewController::onSyncStatusChanged, event); }
    void progress(const EventPtr& event) { call(&SyncStatusViewController::onSyncProgress, event); }
    void failed(const EventPtr& event) { call(&SyncStatusViewController::onSyncFailed, event); }
    void completed(const EventPtr& event) { call(&SyncStatusViewController::onSyncCompleted, event); }
    void online(const EventPtr& event) { call(&SyncStatusViewController::onServerOnline, event); }
    void offline(const EventPtr& event) { call(&SyncStatusViewController::onServerOffline, event); }

private:
    void call(void (SyncStatusViewController::*handler)(const EventPtr&), const EventPtr& event)
    {
        // The QPointer reads null once the controller has been destroyed, so later events are
        // dropped here.
        if (controller_) {
            (controller_.data()->*handler)(event);
        }
    }
    QPointer<SyncStatusViewController> controller_;
};

} // namespace

SpinningImage::SpinningImage(const QString& imageName, QWidget* parent) : QWidget(parent)
{
    // Lets clicks through to the button that these images lie on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const auto image = ImageLoader::transformedValue(imageName.toStdString())) {
        image_ = *image;
    }
}

void SpinningImage::setAngle(qreal degrees)
{
    angle_ = degrees;
    update();
}

void SpinningImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Turned about the centre of the bounds (y-down: positive is clockwise).
    painter.translate(width() / 2.0, height() / 2.0);
    // Rotating after the move to the centre turns the picture in place; in the opposite order it
    // would swing round the widget's corner.
    painter.rotate(angle_);
    const qreal side = std::min(width(), height()) - 4;
    const QRectF box(-side / 2, -side / 2, side, side);
    if (!image_.isNull()) {
        painter.drawImage(box, image_);
        return;
    }
    // Without the picture: two arrows chasing round a circle.
    QPen pen(palette().color(QPalette::WindowText), 2);
    painter.setPen(pen);
    // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock: the arcs cover
    // 30 to 150 and 210 to 330 degrees, and an arrowhead sits at the start of each.
    painter.drawArc(box, 30 * 16, 120 * 16);
    painter.drawArc(box, 210 * 16, 120 * 16);
    const qreal r = side / 2;
    painter.setBrush(pen.color());
    for (const qreal degrees : {30.0, 210.0}) {
        const qreal a = qDegreesToRadians(degrees);
        // The sine is negated because the painter's y grows downwards: 30 degrees with r = 10
        // gives about (8.7, -5), above the centre.
        const QPointF tip(r * std::cos(a), -r * std::sin(a));
        painter.drawPolygon(QPolygonF({tip + QPointF(-4, -1), tip + QPointF(3, -3), tip + QPointF(0, 4)}));
    }
}

SyncStatusViewController::SyncStatusViewController()
{
    // The widgets must exist before the subscriptions are made, as the handlers use them without a
    // null check.
    buildView();
    subscribe();
    // awakeFromNib
    LocalizationUtil::localizeView(view_.get());
    syncStatusText->setText(QString());
}

SyncStatusViewController::~SyncStatusViewController() = default;

// The pointer is borrowed, since view_ keeps ownership. A Qt parent that the view is placed in
// must not be destroyed before this controller, or the view would be deleted twice.
QWidget* SyncStatusViewController::view() const
{
    return view_.get();
}

void SyncStatusViewController::buildView()
{
    view_ = std::make_unique<QWidget>();
    view_->setMinimumSize(320, 30);
    auto* looks = new QStackedLayout(view_.get());
    // StackAll leaves the visibility of both views to hide() and show(), where the default mode
    // would show just the current one. onSyncFailed and onServerOnline therefore switch the two
    // views as a pair.
    looks->setStackingMode(QStackedLayout::StackAll);

    onlineView = new QWidget;
    auto* row = new QHBoxLayout(onlineView);
    row->setContentsMargins(6, 2, 6, 2);
    syncButton = new QPushButton;
    syncButton->setFlat(true);
    syncButton->setFixedSize(26, 26);
    syncButton->setToolTip(QStringLiteral("Sync"));
    // Made before syncButtonDisplay, because later siblings are drawn on top; it sits one pixel
    // lower, so its edge shows beneath.
    syncButtonShadow = new SpinningImage(QStringLiteral("SyncButtonShadow"), syncButton);
    syncButtonShadow->setGeometry(1, 2, 24, 24);
    syncButtonDisplay = new SpinningImage(QStringLiteral("SyncButton"), syncButton);
    syncButtonDisplay->setGeometry(1, 1, 24, 24);
    row->addWidget(syncButton);
    progressDisplay = new QWidget;
    auto* progress = new QHBoxLayout(progressDisplay);
    progress->setContentsMargins(0, 0, 0, 0);
    syncProgressBar = new QProgressBar;
    syncProgressBar->setRange(0, kBarSteps);
    syncProgressBar->setTextVisible(false);
    syncProgressBar->setFixedSize(120, 10);
    progress->addWidget(syncProgressBar);
    row->addWidget(progressDisplay);
    progressDisplay->hide();
    syncStatusText = new QLabel;
    syncStatusText->setTextFormat(Qt::PlainText);
    row->addWidget(syncStatusText, 1);
    looks->addWidget(onlineView);

    offlineView = new QWidget;
    auto* offline = new QHBoxLayout(offlineView);
    offline->setContentsMargins(6, 2, 6, 2);
    auto* offlineButton = new QPushButton(QStringLiteral("osx.sync.offline"));
    offlineButton->setFlat(true);
    offline->addWidget(offlineButton);
    offline->addStretch();
    looks->addWidget(offlineView);
    offlineView->hide();

    QObject::connect(syncButton, &QPushButton::clicked, this, [this] { syncButtonSelected(); });
    QObject::connect(offlineButton, &QPushButton::clicked, this, [this] { showDialog(); });
}

void SyncStatusViewController::subscribe()
{
    auto& bus = EventBusIOS::sharedInstance();
    const auto target = boost::make_shared<SyncStatusTarget>(this);
    // Held strongly and on the main thread; the first subscription's flags
    // are the target's for all of them.
    const auto on = [&](const std::type_info& type, void (SyncStatusTarget::*handler)(const EventPtr&)) {
        bus.subscribe(type, target, handler, false, true);
    };
    // The progress events share a handler because they are just prompts to look at the tracker
    // again. The failures and the abort share onSyncFailed, which asks the server whether to show
    // "Failed" or the offline view.
    on(typeid(ServerStatus::DataStoreAvailable), &SyncStatusTarget::datastoreAvailable);
    on(typeid(SyncEvents::SyncWasRequested), &SyncStatusTarget::syncStart);
    on(typeid(ServerStatus::SyncStatusChanged), &SyncStatusTarget::statusChanged);
    on(typeid(ServerStatus::WentOffline), &SyncStatusTarget::offline);
    on(typeid(ServerStatus::CameOnline), &SyncStatusTarget::online);
    on(typeid(SyncEvents::AcksSent), &SyncStatusTarget::progress);
    on(typeid(SyncEvents::AcksFailed), &SyncStatusTarget::failed);
    on(typeid(SyncEvents::ServerVerified), &SyncStatusTarget::progress);
    on(typeid(SyncEvents::OfflineDataProcessed), &SyncStatusTarget::progress);
    on(typeid(SyncEvents::UploadsDone), &SyncStatusTarget::progress);
    on(typeid(SyncEvents::UploadsFailed), &SyncStatusTarget::failed);
    on(typeid(SyncEvents::LibrariesDone), &SyncStatusTarget::progress);
    on(typeid(SyncEvents::LibrariesFailed), &SyncStatusTarget::failed);
    on(typeid(SyncEvents::OnlineSyncDone), &SyncStatusTarget::completed);
    on(typeid(SyncEvents::OnlineSyncFailed), &SyncStatusTarget::failed);
    on(typeid(SyncEvents::AbortSync), &SyncStatusTarget::failed);
    on(typeid(SyncEvents::BinaryDataDone), &SyncStatusTarget::progress);
    on(typeid(SyncEvents::BinaryDataFailed), &SyncStatusTarget::failed);
}

void SyncStatusViewController::onDatastoreAvailable(const EventPtr& event)
{
    // A gap in this chain, from an event of another type to a store without a sync controller,
    // leaves syncController_ null, and an earlier handle is given up.
    const auto available = boost::dynamic_pointer_cast<ServerStatus::DataStoreAvailable>(event);
    const DataStorePtr store = available ? available->getDataStore() : DataStorePtr();
    const boost::shared_ptr<SyncController> controller = store ? store->getSyncController() : nullptr;
    syncController_ = controller ? controller->getHandle() : nullptr;
}

void SyncStatusViewController::onSyncStart(const EventPtr&)
{
    // The timer refreshes the strip between events. It is started here, whereas updateSyncProgress
    // starts the spinner but not the timer.
    startUpdateStatusTimer();
    startSpinner();
}

void SyncStatusViewController::onSyncStatusChanged(const EventPtr&)
{
    updateSyncProgress();
}

void SyncStatusViewController::onSyncProgress(const EventPtr&)
{
    updateSyncProgress();
}

// Nothing is done here: the next updateSyncProgress that finds no sync in progress resets the
// strip.
void SyncStatusViewController::onSyncCompleted(const EventPtr&) {}

void SyncStatusViewController::onSyncFailed(const EventPtr&)
{
    Application* const app = getApp();
    const ServerPtr server = app ? app->getServer() : ServerPtr();
    if (!server) {
        return;
    }
    // This also hides the bar, so in the online case the user sees the text alone, while
    // progressValue() reads 1.0.
    resetStatus();
    if (server->isOnline()) {
        syncProgressBar->setValue(kBarSteps);
        syncStatusText->setText(QStringLiteral("Failed"));
    } else {
        onlineView->hide();
        offlineView->show();
    }
}

void SyncStatusViewController::onServerOnline(const EventPtr&)
{
    // Removes a leftover "Failed" or stage name, which resetStatus does not touch.
    syncStatusText->setText(QString());
    onlineView->show();
    offlineView->hide();
    resetStatus();
}

void SyncStatusViewController::onServerOffline(const EventPtr& event)
{
    // The server's own state decides, not the event: the offline view appears if isOnline() is
    // false at this point.
    onSyncFailed(event);
}

void SyncStatusViewController::showDialog()
{
    const std::int64_t answer = Pontrel::AlertManager::instance()->showModalAlert(
        "Offline Mode",
        "The server could not be contacted. You can still view the most recently downloaded versions of your "
        "documents on your computer.",
        {"Try to Connect", "OK"});
    if (answer != Pontrel::AlertManagerOSX::firstButtonResponse) {
        return;
    }
    try {
        // Checked after the alert has returned, so a handle dropped or replaced in the meantime is
        // not used.
        if (syncController_ && syncController_->canRequestSync()) {
            syncController_->syncRequested(false);
        }
    } catch (...) {
        // A controller that cannot take the request leaves the strip as it is.
    }
}

void SyncStatusViewController::syncButtonSelected()
{
    if (!syncController_ || !syncController_->canRequestSync()) {
        return;
    }
    if (syncController_->isSyncInProgress()) {
        // Only the document-data phase accepts requests while running: ask
        // for another sync once it ends.
        syncController_->setNeedsRetry(true);
    } else {
        syncController_->syncRequested(false);
    }
}

void SyncStatusViewController::startUpdateStatusTimer()
{
    // A further request during a sync keeps the running timer instead of adding a second one.
    if (timer_) {
        return;
    }
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        if (timer_) {
            updateSyncProgress();
        }
    });
    timer_->start();
}

void SyncStatusViewController::stopUpdateTimer()
{
    delete timer_.data();
}

void SyncStatusViewController::updateSyncProgress()
{
    // Covers both a finished sync and a missing controller; the status text keeps its last value.
    if (!syncController_ || !syncController_->isSyncInProgress()) {
        resetStatus();
        return;
    }
    startSpinner();
    const boost::shared_ptr<ProgressTracker> tracker = syncController_->getProgressTracker();
    if (!tracker) {
        return;
    }
    ProgressStageConstPtr stage;
    try {
        stage = tracker->getCurrentStage();
    } catch (const std::out_of_range&) {
        // A tracker without stages: the text keeps its last value.
    }
    const double p = std::min(1.0, double(tracker->getOverallProgress()));
    // isHidden() reflects the widget's own hide(), while isVisible() would also be false when the
    // window is not on screen. The bar stays away until progress rises above zero.
    if (p > 0 && progressDisplay->isHidden()) {
        progressDisplay->show();
    }
    // Progress is held between 0 and 1 before scaling: 0.4567 gives 457, 1.2 gives 1000 and -0.1
    // gives 0.
    syncProgressBar->setValue(int(std::lround(std::max(0.0, p) * kBarSteps)));
    if (stage) {
        syncStatusText->setText(QString::fromStdString(stage->getName()));
    }
}

double SyncStatusViewController::progressValue() const
{
    return double(syncProgressBar->value()) / kBarSteps;
}

void SyncStatusViewController::startSpinner()
{
    // updateSyncProgress comes here on each refresh during a sync; without this guard a new
    // animation would start from 0 each time beside the old one.
    if (isAnimating_) {
        return;
    }
    isAnimating_ = true;
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(kTurnMs);
    spin_->setLoopCount(-1);
    QObject::connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        syncButtonDisplay->setAngle(value.toDouble());
        syncButtonShadow->setAngle(value.toDouble());
    });
    spin_->start();
}

// Leaves the text and the bar's value alone, so callers set those themselves. Clearing
// isAnimating_ is what lets startSpinner work again, and calling this with no timer or animation
// running is fine, as deleting null does nothing.
void SyncStatusViewController::resetStatus()
{
    stopUpdateTimer();
    progressDisplay->hide();
    isAnimating_ = false;
    delete spin_.data();
    syncButtonDisplay->setAngle(0);
    syncButtonShadow->setAngle(0);
}

// The bus subscriptions stay, so events still arrive afterwards. With the handle gone,
// updateSyncProgress just resets the strip until another DataStoreAvailable brings a new one.
void SyncStatusViewController::viewWillDisappear()
{
    syncController_.reset();
    stopUpdateTimer();
}
