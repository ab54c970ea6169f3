#pragma once
// The watchers of edited copies at a fiftieth of their pace, for the tests
// that run the real watcher.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/FileWatcherOSX.h"

namespace VelmorTest {

inline void useFastEditingWatchers()
{
    Zyr::filesystem::FileWatcherOSX::Settings settings;
    settings.checkInterval = std::chrono::milliseconds(10);
    settings.firstPoll = std::chrono::milliseconds(40);
    settings.pollInterval = std::chrono::milliseconds(200);
    settings.extraPoll = std::chrono::milliseconds(20);
    Zyr::filesystem::FileWatcherOSX::setSettings(settings);
}

} // namespace VelmorTest
