#pragma once
// Which key protects a file. A file must be read with the key type it was
// written with; nothing in the file records it.

namespace Zyr::Crypto {

enum KeyType : int {
    Default = 0,      // fixed key of the build; always encrypted
    BinaryData = 1,   // node data; per policy
    SearchIndex = 2,  // full-text index files; per policy
    NodeState = 3,    // node state, queues, cached responses; per policy
    keyKey = 4,       // never the key type of a file
    Unencrypted = 5,  // never encrypted
    DeviceConfig = 6, // fixed key derived from a build seed; always encrypted
    InstallBound = 7, // derived from the install identity; no files
    Credentials = 8,  // encrypts the stored-credentials text; no files
};

} // namespace Zyr::Crypto
