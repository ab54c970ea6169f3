#include "OSX/VelmorDocsOSX/PlatformOSX/Identity/InstallID_detail.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

// Fixed for the product: changing it changes every device identifier.
constexpr char IDENTIFIER_KEY[] = "VelmorDocs device identifier v1";

std::string readMachineId()
{
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line)) {
            line.erase(std::remove_if(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); }),
                       line.end());
            if (!line.empty()) {
                return line;
            }
        }
    }
    return {};
}

} // namespace

namespace InstallID_detail {

std::string deviceIdentifierFromMachineId(const std::string& machineId)
{
    if (machineId.empty()) {
        return {};
    }
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(reinterpret_cast<const CryptoPP::byte*>(IDENTIFIER_KEY),
                                          sizeof(IDENTIFIER_KEY) - 1);
    std::string result;
    CryptoPP::StringSource source(
        machineId, true,
        new CryptoPP::HashFilter(hmac, new CryptoPP::HexEncoder(new CryptoPP::StringSink(result), false)));
    return result;
}

std::string getDeviceIdentifier()
{
    return deviceIdentifierFromMachineId(readMachineId());
}

void storeDeviceIdentifier(const std::string&) {}

} // namespace InstallID_detail
