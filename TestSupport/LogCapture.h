#pragma once
// Captures the utility library's log lines for the lifetime of the object
// (restoring the previous backend afterwards).

#include "Halvik/Util/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

struct CapturedLine {
    std::string message;
    std::string category;
    Halvik::ErrorLevel level{0};
    Halvik::ErrorValue error;
};

class HalvikLogCapture {
public:
    HalvikLogCapture();
    ~HalvikLogCapture();
    HalvikLogCapture(const HalvikLogCapture&) = delete;
    HalvikLogCapture& operator=(const HalvikLogCapture&) = delete;

    std::vector<CapturedLine> lines() const;
    // Lines whose message contains the text.
    std::vector<CapturedLine> matching(const std::string& text) const;

private:
    class Backend;
    std::shared_ptr<Backend> backend_;
    std::shared_ptr<Halvik::LogBackend> previous_;
};

} // namespace VelmorTest
