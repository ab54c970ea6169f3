// The program's strings lookup. On its own, outside grouped compilation, so
// a program that defines its own lookup links without this object.

#include "Keldar/LocalisedString.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Text/LocalisedTextTables.h"

#include <mutex>

std::string LocalisedString::localised(const std::string& key)
{
    // Read at the first lookup and kept to the end of the process (never
    // destroyed, so threads still looking up at exit are safe).
    static std::once_flag loaded;
    static const LocalisedTextTables* tables = nullptr;
    std::call_once(loaded, [] {
        tables = new LocalisedTextTables(LocalisedTextTables::load(
            DataPaths::getBundlePath(), LocalisedTextTables::languagesFromEnvironment()));
    });
    return tables->lookup(key);
}
