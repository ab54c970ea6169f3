/*
 * Hands the library's getters on unchanged, except that the size is used once it is known and the
 * sharing flags become a picture. Nothing is cached, so sharedIndicator() reads the disk at each
 * call.
 */
#include "Pontrel/generated/Wrappers/Sync.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "Halvik/Util/Formatter.h"
#include "Halvik/Util/StringExtensions.h"

#include <QImage>
#include <QString>

#include <filesystem>

namespace Pontrel {

std::string name(const DeviceLibrary& library)
{
    return library.getName();
}

std::string desc(const DeviceLibrary& library)
{
    const std::string sizeText =
        library.isSizeKnown() ? Halvik::Formatter::formatFileSize(library.getSize()) : "Pending size calculation";
    // With an empty description the joined text would start with the separating blank; trimming
    // removes it, leaving just the size text.
    return Halvik::StringExtensions::trim(library.getDescription() + " " + sizeText);
}

bool onDevice(const DeviceLibrary& library)
{
    return library.isOnDevice();
}

bool forcedDownload(const DeviceLibrary& library)
{
    return library.isForcedSync();
}

std::int64_t iden(const DeviceLibrary& library)
{
    return library.getIden();
}

std::int64_t size(const DeviceLibrary& library)
{
    // A known size of 0 gives the same answer as an unknown one; desc() does tell them apart.
    return library.isSizeKnown() ? library.getSize() : 0;
}

std::shared_ptr<QImage> sharedIndicator(const DeviceLibrary& library)
{
    const char* const picture = library.isSharedWith() ? "SharedWith" : library.isSharedBy() ? "SharedBy" : "SharedNot";
    const std::filesystem::path file =
        std::filesystem::path(Halvik::UserFolders::resourceDirectory()) / (std::string(picture) + ".svg");
    auto image = std::make_shared<QImage>();
    // Qt reads SVG through an image format plugin, so without that plugin the load fails and the
    // answer is null even if the file exists.
    if (!image->load(QString::fromStdString(file.string())) || image->isNull()) {
        return nullptr;
    }
    return image;
}

} // namespace Pontrel
