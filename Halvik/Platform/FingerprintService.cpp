#include "Halvik/Platform/FingerprintService.h"

namespace Halvik {

std::optional<FingerprintAvailability> fingerprintAvailabilityFromRaw(std::int32_t raw)
{
    if (raw < 0 || raw > static_cast<std::int32_t>(FingerprintAvailability::GenericUnavailable)) {
        return std::nullopt;
    }
    return static_cast<FingerprintAvailability>(raw);
}

std::optional<FingerprintReadResult> fingerprintReadResultFromRaw(std::int32_t raw)
{
    if (raw < 0 || raw > static_cast<std::int32_t>(FingerprintReadResult::SystemError)) {
        return std::nullopt;
    }
    return static_cast<FingerprintReadResult>(raw);
}

} // namespace Halvik
