/*
 * Hands both paths unchanged to the core's extraction and lets its exceptions pass to the caller.
 */
#include "Pontrel/Utils/ZipUtil.h"

#include "Pontrel/generated/Wrappers/Fixtures.h"

namespace Pontrel {

void ZipUtil::extractZip(const Halvik::FilePath& zipFile, const Halvik::FilePath& destination)
{
    ZipStatics::extract_zip(zipFile, destination);
}

} // namespace Pontrel
