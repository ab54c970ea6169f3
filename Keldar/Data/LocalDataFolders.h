#pragma once
// LocalDataFolders: where the data files of local documents and notebooks
// live, and how each folder's files are written. Below the documents folder,
// "Imported"/"Data" holds plain files and "Imported"/"EncryptedData" files
// encrypted with the binary-data key; the current server's policy picks the
// current one. The folder is the one fact that says whether a data file is
// encrypted: a file in the plain folder is always written plain, one in the
// encrypted folder always with the binary-data key, whatever the key type's
// own encryption rule says at that moment.
//
// Nothing is cached: each call builds the path anew (creating the folder and
// its parents, mode 0700, throwing the file-system error on failure) and
// evaluates the policy afresh. Any thread may call these.

#include "Keldar/Security/AesKey.h"

#include <boost/filesystem/path.hpp>

namespace LocalDataFolders {

// Whether the encrypted folder is current: only for a current server whose
// policy came from the server and allows device encryption. A policy that
// did not come from the server is logged at WARN and counts as plain.
bool shouldEncryptLocalData();

boost::filesystem::path getPlaintextDataFolder();
boost::filesystem::path getEncryptedDataFolder();
// The encrypted folder when shouldEncryptLocalData(), else the plain one.
boost::filesystem::path getPolicyDataFolder();

// Makes the folder with its missing parents (mode 0700) and returns it;
// throws the file-system error when it cannot.
boost::filesystem::path makeFolder(const boost::filesystem::path& folder);

// True exactly when the path's parent equals the encrypted folder, element
// by element (no normalisation; the file need not exist).
bool isEncryptedDataPath(const boost::filesystem::path& path);
// The same for the plain folder.
bool isPlaintextDataPath(const boost::filesystem::path& path);

// The binary-data key from the application's key list; passes on what the
// key list throws (KeyList::KeyListNotLoaded, Application::NotInitialized).
Zyr::Crypto::AesKey getBinaryDataKey();

} // namespace LocalDataFolders
