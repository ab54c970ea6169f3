#pragma once
// The core log of a test's child process: every line goes to standard
// error (which the parent test keeps in a file); there are no log files.

#include "Ostrum/Debug/LogFileManager.h"

#include <cstdio>
#include <string>
#include <vector>

namespace VelmorTest {

class StderrLogFileManager : public LogFileManager {
public:
    void log(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void init(const boost::filesystem::path&) override {}
    void shutdown(bool) override {}
    std::vector<boost::filesystem::path> flushCurrentFileAndGetPendingUploads() override { return {}; }
    void onFileSucceededUpload(const boost::filesystem::path&) override {}
    std::string onCrash() override { return {}; }
    void onBackground() override {}
    void onResumeFromBackground() override {}
    std::string getMostRecentLogLines() override { return {}; }
};

} // namespace VelmorTest
