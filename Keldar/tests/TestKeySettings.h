#pragma once
// Points the key settings at a file of test values written into the given
// folder, unless the environment already names a settings file.

#include <boost/filesystem/path.hpp>

namespace VelmorTest {

void useTestKeySettings(const boost::filesystem::path& folder);

} // namespace VelmorTest
