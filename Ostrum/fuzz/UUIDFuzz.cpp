// UUID::loadFromString, the form identities arrive in from the server and
// stored records.
#include "Ostrum/UUID.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

std::vector<std::string> velmorFuzzSeeds()
{
    const UUID fixed = UUID::loadFromString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    std::string spaced = " " + fixed.toString();
    spaced.insert(10, "  ");
    std::string bare = fixed.toString();
    std::erase(bare, '-');
    return {fixed.toString(), spaced, bare, fixed.toString() + "trailing"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        UUID::loadFromString(VelmorFuzz::text(data, size)).to_uint64();
    } catch (const UUID::InvalidUUIDString&) {
    }
    return 0;
}
