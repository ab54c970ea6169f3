#pragma once
// DeviceLibraryListModel: the device's library list as the chooser shows
// it, one row per library of a copy of the core's list (the bridge copies
// it under the list's lock). The check box is the row's on-device choice;
// checking writes the choice into the core's own row through
// DeviceLibraryChoices::setOnDevice, and a forced library cannot be
// cleared. Every change of a choice emits dataChanged and choiceChanged.
//
// Threads: the GUI thread only.

#include <QtCore/QAbstractListModel>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pontrel {
class DeviceLibraries;
class DeviceLibrary;
} // namespace Pontrel

namespace DeviceLibraryChoices {

// Sets the row's current on-device choice in the core's list, inside the
// list's lock: the bridge's rows are the core's, reached through the
// wrappers' boxes. False when the row is no longer in the list.
bool setOnDevice(const Pontrel::DeviceLibraries& libraries, const Pontrel::DeviceLibrary& row, bool onDevice);

} // namespace DeviceLibraryChoices

class DeviceLibraryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        DescriptionRole = Qt::UserRole + 1, // the description and size text
        SizeRole,                           // bytes, 0 while unknown
        ForcedRole,                         // forced onto the device
        SharedIndicatorRole,                // QImage, null when none
    };

    explicit DeviceLibraryListModel(QObject* parent = nullptr);
    ~DeviceLibraryListModel() override;

    // Replaces the rows: the libraries' list as it is now, or none.
    void reload(const std::shared_ptr<Pontrel::DeviceLibraries>& libraries);
    void clear();
    // The choices were changed in the core's list: every row anew.
    void choicesReset();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::shared_ptr<Pontrel::DeviceLibrary> libraryAt(int row) const;
    // The sum of the sizes of the rows chosen for the device.
    std::int64_t selectedSize() const;

Q_SIGNALS:
    void choiceChanged();

private:
    std::shared_ptr<Pontrel::DeviceLibraries> libraries_;
    std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> rows_;
    // Read from their files once per reload, never while painting.
    std::vector<QImage> indicators_;
};
