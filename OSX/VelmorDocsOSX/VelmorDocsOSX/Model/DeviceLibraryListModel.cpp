/*
 * Presents a device's libraries as rows with check boxes and carries each tick through to the
 * core's own objects. reload copies the bridge's list into two parallel vectors, rows and
 * pictures, and data answers from them by row number. A tick runs from setData to setOnDevice,
 * which looks for the core's row inside the list's lock, and the signals go out only once that has
 * succeeded. The model does not watch the core's list, so its owner calls reload for new rows and
 * choicesReset for changed choices.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/DeviceLibraryListModel.h"

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Ostrum/Task/CallbackHelper.h"
#include "Pontrel/ModelExtensions/DeviceLibraryProperties.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/Sync.h"

namespace {

// The core object a wrapper's box holds a reference to.
template <class T>
boost::shared_ptr<T> coreObjectInBox(const Pontrel::BasePtrWrapper& wrapper)
{
    // The cast from the untyped handle is unchecked, so T has to suit the wrapper that is passed
    // in. A null handle gives an empty pointer.
    const auto* box = static_cast<const SomePtr*>(wrapper.getUnsafePtr());
    return box ? box->get<T>() : boost::shared_ptr<T>();
}

QString libraryText(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

namespace DeviceLibraryChoices {

bool setOnDevice(const Pontrel::DeviceLibraries& libraries, const Pontrel::DeviceLibrary& row, bool onDevice)
{
    const auto core = coreObjectInBox<DeviceLibraries>(libraries);
    const auto coreRow = coreObjectInBox<DeviceLibrary>(row);
    if (!core || !coreRow) {
        return false;
    }
    bool found = false;
    // The return inside the lambda leaves only the lambda, so the result travels out through
    // found.
    core->withLibraryList([&](DeviceLibraries::LibraryList& list) {
        for (const DeviceLibraryPtr& entry : list) {
            // Rows are matched by address, so an equal but separately made library does not count
            // as the same row.
            if (entry == coreRow) {
                entry->setOnDevice(onDevice);
                found = true;
                return;
            }
        }
    });
    return found;
}

} // namespace DeviceLibraryChoices

DeviceLibraryListModel::DeviceLibraryListModel(QObject* parent) : QAbstractListModel(parent) {}

DeviceLibraryListModel::~DeviceLibraryListModel() = default;

void DeviceLibraryListModel::reload(const std::shared_ptr<Pontrel::DeviceLibraries>& libraries)
{
    beginResetModel();
    libraries_ = libraries;
    rows_.clear();
    indicators_.clear();
    if (libraries_) {
        if (const auto list = libraries_->getLibraryList2()) {
            for (const auto& row : list->toArray()) {
                // A null entry is skipped in both vectors and a missing picture is stored as a
                // null QImage, so the two stay in step. A list of A, null, B gives rows 0 and 1,
                // with B and its picture both at 1.
                if (row) {
                    rows_.push_back(row);
                    const auto image = Pontrel::sharedIndicator(*row);
                    indicators_.push_back(image ? *image : QImage());
                }
            }
        }
    }
    endResetModel();
}

void DeviceLibraryListModel::clear()
{
    beginResetModel();
    // libraries_ stays held here. With no rows left, setData finds no library and refuses before
    // it would use it.
    rows_.clear();
    indicators_.clear();
    endResetModel();
}

void DeviceLibraryListModel::choicesReset()
{
    // An empty list has no last row: the range would end at -1.
    if (!rows_.empty()) {
        Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {Qt::CheckStateRole});
    }
}

int DeviceLibraryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

std::shared_ptr<Pontrel::DeviceLibrary> DeviceLibraryListModel::libraryAt(int row) const
{
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

QVariant DeviceLibraryListModel::data(const QModelIndex& index, int role) const
{
    const auto library = index.isValid() ? libraryAt(index.row()) : nullptr;
    if (!library) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return libraryText(Pontrel::name(*library));
    case DescriptionRole:
        return libraryText(Pontrel::desc(*library));
    case Qt::CheckStateRole:
        return Pontrel::onDevice(*library) ? Qt::Checked : Qt::Unchecked;
    case SizeRole:
        return QVariant::fromValue<qint64>(Pontrel::size(*library));
    case ForcedRole:
        return Pontrel::forcedDownload(*library);
    case SharedIndicatorRole:
        // libraryAt has already checked the row against rows_, and indicators_ has the same
        // length, so this index is in range.
        return indicators_[static_cast<std::size_t>(index.row())];
    default:
        return {};
    }
}

bool DeviceLibraryListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const auto library = index.isValid() ? libraryAt(index.row()) : nullptr;
    if (role != Qt::CheckStateRole || !library || !libraries_) {
        return false;
    }
    // Only Qt::Checked, value 2, means on; Qt::PartiallyChecked, value 1, is taken as off.
    const bool onDevice = value.toInt() == Qt::Checked;
    if (!onDevice && Pontrel::forcedDownload(*library)) {
        return false;
    }
    // A choice that already stands is reported as a success without signals, so listeners hear
    // only of real changes.
    if (onDevice == Pontrel::onDevice(*library)) {
        return true;
    }
    if (!DeviceLibraryChoices::setOnDevice(*libraries_, *library, onDevice)) {
        return false;
    }
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole, DescriptionRole});
    Q_EMIT choiceChanged();
    return true;
}

Qt::ItemFlags DeviceLibraryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

// Summed afresh on each call, so no running total has to follow setData or reload. Sizes 100 and
// 25 ticked and 50 unticked give 125; no rows give 0.
std::int64_t DeviceLibraryListModel::selectedSize() const
{
    std::int64_t total = 0;
    for (const auto& row : rows_) {
        if (Pontrel::onDevice(*row)) {
            total += Pontrel::size(*row);
        }
    }
    return total;
}
