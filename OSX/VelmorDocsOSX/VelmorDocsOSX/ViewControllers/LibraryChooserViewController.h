#pragma once
// LibraryChooserViewController: the library manager's Choose page, where
// the user picks which of the libraries offered to this device are synced
// to it. The rows are a copy of the device-library list taken after each
// fetch; the choices are written into the core's list at once and sent to
// the server by Apply, or put back by Discard. Only while shown does the
// page hear the fetch and save events (main-thread delivery, the page held
// weakly).
//
// When no fetch can be started (no data store, or the core refuses), the
// page does not wait for an answer that will never come: the spinner stops
// and the connection-failure text shows.
//
// Threads: the GUI thread only.

#include "Halvik/Async/Subscriptions.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class DeviceLibraryListModel;
class LibraryCollectionViewItem;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Pontrel {
class DeviceLibraries;
class DeviceLibrariesFetchFinished;
class DeviceLibrariesSaveFinished;
} // namespace Pontrel

class LibraryChooserViewController : public QObject {
    Q_OBJECT

public:
    LibraryChooserViewController();
    ~LibraryChooserViewController() override;

    QWidget* view() const;

    void hasBeenShown();
    void willBeHidden();
    bool changesPending() const;
    void doneChoosingLibraries();
    void cancelChoosingLibraries();
    void refreshFromServer();
    void updateUIfromModel();
    void dataFetchFinished(const std::shared_ptr<Pontrel::DeviceLibrariesFetchFinished>& event);
    void saveFinished(const std::shared_ptr<Pontrel::DeviceLibrariesSaveFinished>& event);
    std::shared_ptr<Pontrel::DeviceLibraries> getDeviceLibraries() const;
    void performUpdateLibraries();
    std::int64_t getSizeInBytesForSelectedLibraries() const;

    bool requestMadeButNoResponseYet() const { return requestMadeButNoResponseYet_; }
    bool lastRequestReturnedError() const { return lastRequestReturnedError_; }
    bool shown() const { return shown_; }

    DeviceLibraryListModel* model() const { return model_; }
    QListView* myLibraries() const { return myLibraries_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QProgressBar* spinner() const { return spinner_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* discardButton() const { return discardButton_; }

Q_SIGNALS:
    // The dirtiness of the choices may have changed.
    void pendingStateChanged();

private:
    void buildView();
    void subscribe();
    void noFetchStarted();

    std::unique_ptr<QWidget> view_;
    DeviceLibraryListModel* model_ = nullptr;
    LibraryCollectionViewItem* rowDelegate_ = nullptr;
    QListView* myLibraries_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* discardButton_ = nullptr;

    Halvik::Subscriptions subscriptions_;
    bool requestMadeButNoResponseYet_ = false;
    bool lastRequestReturnedError_ = false;
    bool shown_ = false;
};
