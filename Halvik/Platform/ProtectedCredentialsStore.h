#pragma once
// ProtectedCredentialsStore: the system store of one item per service and
// account that is released only after the user's presence is checked. The
// answers are the store's status numbers.

#include <cstdint>
#include <optional>
#include <string>

namespace Halvik {

class ProtectedCredentialsStore {
public:
    static constexpr std::int32_t success = 0;
    static constexpr std::int32_t userCanceled = -128;
    static constexpr std::int32_t authFailed = -25293;
    static constexpr std::int32_t itemNotFound = -25300;
    static constexpr std::int32_t interactionNotAllowed = -25308;

    struct Copy {
        std::int32_t status = itemNotFound;
        std::optional<std::string> data;
    };

    virtual ~ProtectedCredentialsStore() = default;

    // The item's data; may show the system's prompt with the text and wait
    // for it.
    virtual Copy copyMatching(const std::string& service, const std::string& account, const std::string& prompt) = 0;
    // Whether the item can be read, without showing anything:
    // interactionNotAllowed when it exists and needs the user.
    virtual std::int32_t probe(const std::string& service, const std::string& account) = 0;
    virtual std::int32_t remove(const std::string& service, const std::string& account) = 0;
};

} // namespace Halvik
