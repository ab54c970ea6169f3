/*
 * Hashes a file's name, salted with the device part, into its initial counter block.
 */
#include "Keldar/Security/AesIV.h"

#include "Keldar/InstallID.h"

#include <cryptopp/sha.h>

#include <cstring>

void AesIV::createIV(std::uint8_t* iv, const boost::filesystem::path& path)
{
    const std::string name = path.filename().string();
    // The identity's own file has to open before the device part is known, so its name is hashed
    // alone.
    const std::string seed = name == INSTALLID_FILENAME ? name : InstallID::sharedInstance().getDevicePart() + name;
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(seed.data()), seed.size());
    std::memcpy(iv, digest, SIZE);
}
