#pragma once
// SyncStatusViewController: the footer strip that tells whether the device
// is online and what the background sync does. A passive view of the sync
// controller: it listens to the sync and server-status events (delivered
// on the main thread to one target that the bus owns for good and that
// forwards only while this controller exists), polls the progress once a
// second while a sync runs, and hands the user's sync and reconnect
// requests back to the controller.
//
// Threads: the GUI thread only.

#include "Ostrum/Event.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <boost/shared_ptr.hpp>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVariantAnimation;
class SyncController;

// The sync button's picture, drawn turned by its angle (clockwise).
class SpinningImage : public QWidget {
public:
    SpinningImage(const QString& imageName, QWidget* parent = nullptr);
    qreal angle() const { return angle_; }
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    qreal angle_ = 0;
};

class SyncStatusViewController : public QObject {
public:
    // One turn of the spin.
    static constexpr int kTurnMs = 1250;

    SyncStatusViewController();
    ~SyncStatusViewController() override;

    QWidget* view() const;

    void onDatastoreAvailable(const EventPtr& event);
    void onSyncStart(const EventPtr& event);
    void onSyncStatusChanged(const EventPtr& event);
    void onSyncProgress(const EventPtr& event);
    void onSyncFailed(const EventPtr& event);
    void onSyncCompleted(const EventPtr& event);
    void onServerOnline(const EventPtr& event);
    void onServerOffline(const EventPtr& event);

    void showDialog();
    void syncButtonSelected();
    void startUpdateStatusTimer();
    void stopUpdateTimer();
    void updateSyncProgress();
    void startSpinner();
    void resetStatus();
    void viewWillDisappear();

    bool isAnimating() const { return isAnimating_; }
    QTimer* timer() const { return timer_; }
    QVariantAnimation* spin() const { return spin_; }
    const boost::shared_ptr<SyncController>& syncController() const { return syncController_; }
    // The bar's value, 0 to 1.
    double progressValue() const;

    QProgressBar* syncProgressBar = nullptr;
    QPushButton* syncButton = nullptr;
    SpinningImage* syncButtonDisplay = nullptr;
    SpinningImage* syncButtonShadow = nullptr;
    QLabel* syncStatusText = nullptr;
    QWidget* progressDisplay = nullptr;
    QWidget* onlineView = nullptr;
    QWidget* offlineView = nullptr;

private:
    void buildView();
    void subscribe();

    std::unique_ptr<QWidget> view_;
    boost::shared_ptr<SyncController> syncController_;
    bool isAnimating_ = false;
    QPointer<QTimer> timer_;
    QPointer<QVariantAnimation> spin_;
};
