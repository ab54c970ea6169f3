// Prints the value stored under the key given as the only argument, as a
// new run of the program would read it from the Secret Service; exit code
// 0 when found, 3 when nothing is stored, 2 on a usage error.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"

#include <boost/make_shared.hpp>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: platformosx_keyring_reader <key>\n";
        return 2;
    }
    StoredCredentialsIOS credentials(boost::make_shared<SecretServiceKeychain>());
    const std::optional<std::string> value = credentials.loadCredentialsData(std::string(argv[1]));
    if (!value) {
        return 3;
    }
    std::cout << *value;
    return 0;
}
