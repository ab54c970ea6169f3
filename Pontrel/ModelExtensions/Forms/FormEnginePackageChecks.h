#pragma once
// The checks of a forms engine archive's listing that stand before anything
// of it is unpacked: entry names that stay inside their folder and leave
// the engine folder's manifest alone, and entry count, sizes and
// compression ratio within the limits. They read the archive through
// libzip alone (no bridge services), so a fuzz entry point reaches them
// with nothing else linked. Any thread; nothing is kept between calls.

#include "Pontrel/ModelExtensions/Forms/FormEnginePackage.h"

#include <filesystem>
#include <string>

namespace Pontrel {

namespace FormEnginePackageChecks {

// Throws FormEngineError "Form engine package failed verification" with a
// cause of that text.
[[noreturn]] void refuse(const std::string& why);

// A relative name with no "..", "." or empty segment, no backslash and no
// control character.
bool isContainedName(const std::string& name);

// Whether the name is, or lies below, the manifest or its temporary copy
// at the top of the engine folder the archive unpacks into.
bool isReservedName(const std::string& name);

// Refuses (as refuse does) an archive that cannot be listed whole, or has
// an entry outside its folder or with a reserved name, more entries, more
// unpacked bytes or an entry compressed further than the limits allow.
void listWithinLimits(const std::filesystem::path& archive, const FormEnginePackageLimits& limits);

} // namespace FormEnginePackageChecks

} // namespace Pontrel
