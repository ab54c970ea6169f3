/*
 * Tries candidate files in a fixed order and returns the first that Qt can decode, after turning
 * away names that could point outside the searched folders.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"

#include <filesystem>

std::optional<QImage> ImageLoader::transformedValue(const std::optional<std::string>& name)
{
    if (!name || name->empty() || name->find_first_of("/\\") != std::string::npos || name->front() == '.') {
        return std::nullopt;
    }
    const std::filesystem::path resources(Halvik::UserFolders::resourceDirectory());
    // The shipped pictures are in Images/.
    for (const std::filesystem::path& folder : {resources, resources / "Images"}) {
        for (const char* extension : {".svg", ".png"}) {
            QImage image;
            // An absent file and an undecodable one both just fail to load, so the search moves on
            // to the next candidate.
            if (image.load(QString::fromStdString((folder / (*name + extension)).string()))) {
                return image;
            }
        }
    }
    return std::nullopt;
}
