/*
 * Swaps a recording backend into Halvik's log while the object lives and puts the earlier one back
 * at the end, so nested captures must end in reverse order.
 */
#include "TestSupport/LogCapture.h"

namespace VelmorTest {

class HalvikLogCapture::Backend : public Halvik::LogBackend {
public:
    void log(const std::string& message, const std::string& category, Halvik::ErrorLevel level,
             const Halvik::ErrorValue& error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({message, category, level, error});
    }

    mutable std::mutex mutex;
    std::vector<CapturedLine> lines;
};

HalvikLogCapture::HalvikLogCapture()
    : backend_(std::make_shared<Backend>()), previous_(Halvik::Log::backend())
{
    Halvik::Log::setBackend(backend_);
}

HalvikLogCapture::~HalvikLogCapture()
{
    Halvik::Log::setBackend(previous_);
}

std::vector<CapturedLine> HalvikLogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(backend_->mutex);
    return backend_->lines;
}

std::vector<CapturedLine> HalvikLogCapture::matching(const std::string& text) const
{
    // lines() copies the list under the mutex, so no lock is held here; taking it here as well
    // would lock a non-recursive mutex twice. An empty text matches each line.
    std::vector<CapturedLine> out;
    for (auto& line : lines()) {
        if (line.message.find(text) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

} // namespace VelmorTest
