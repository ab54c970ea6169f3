#pragma once
// MemoryClass: the size class of a machine's physical memory: low (1, up to
// 1 GiB), medium (2, up to 2 GiB) and high (3). A value type; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Halvik {

class MemoryClass {
public:
    static const MemoryClass low;
    static const MemoryClass medium;
    static const MemoryClass high;

    // Absent for any raw value but 1, 2 and 3.
    static std::optional<MemoryClass> fromRawValue(int raw);
    static std::vector<MemoryClass> allCases();
    // Each bound belongs to the lower class; a negative size is low.
    static MemoryClass fromMemorySizeInBytes(int64_t size);

    constexpr int rawValue() const { return raw_; }
    friend constexpr bool operator==(MemoryClass a, MemoryClass b) { return a.raw_ == b.raw_; }

private:
    constexpr explicit MemoryClass(int raw) : raw_(raw) {}
    int raw_;
};

inline constexpr MemoryClass MemoryClass::low{1};
inline constexpr MemoryClass MemoryClass::medium{2};
inline constexpr MemoryClass MemoryClass::high{3};

} // namespace Halvik

template <>
struct std::hash<Halvik::MemoryClass> {
    size_t operator()(Halvik::MemoryClass m) const noexcept { return std::hash<int>()(m.rawValue()); }
};
