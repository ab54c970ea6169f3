#pragma once
// TrustLevel and TrustEvaluationResult: what a trust evaluation decided,
// and why where there is something to say.

#include <optional>
#include <string>

namespace Halvik {

enum class TrustLevel {
    error,             // the evaluation could not be made or ended in an error
    trusted,           // the chain leads to a trusted anchor
    trustedByUser,     // trusted by an explicit user setting
    trustDeniedByUser, // distrusted by an explicit user setting
    notTrustedAskUser, // not trusted, but the user may decide to trust it
    notTrustedFatal,   // not trusted and never to be offered to the user
};

class TrustEvaluationResult {
public:
    explicit TrustEvaluationResult(TrustLevel level, std::optional<std::string> message = std::nullopt)
        : level(level)
        , message(std::move(message))
    {
    }

    bool isTrusted() const { return level == TrustLevel::trusted || level == TrustLevel::trustedByUser; }

    TrustLevel level;
    std::optional<std::string> message;
};

} // namespace Halvik
