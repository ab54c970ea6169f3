#pragma once
// LocalStorage: the gateway through which the core reads and writes its
// files. Stateless; make one on the stack wherever a file is opened; any
// thread may call it, and it takes no locks (callers that share a file
// coordinate themselves).
//
// This is the plain-file gateway: every key type is read and written as
// plain bytes until the encrypting streams take its place behind the same
// operations. New files get mode 0600 and new folders mode 0700.

#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/KeyType.h"
#include "Keldar/Security/OutputStream.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/error_info.hpp>
#include <boost/filesystem/path.hpp>

class LocalStorage {
public:
    // What the caller expects of a file it opens for writing; the file is
    // always written from its start. Other values behave as Truncate.
    enum CreateBehaviour : int {
        CreateNew = 0,  // the path must not exist (FileAlreadyExists)
        ReuseEmpty = 1, // the path must be an empty regular file (FileDoesNotExist, FileNotEmpty)
        Truncate = 2,   // created or truncated
    };

    struct LocalStorageException : Zyr::ExceptionBase {};
    struct FileOpenError : LocalStorageException {};
    struct FileAlreadyExists : FileOpenError {};
    struct FileDoesNotExist : FileOpenError {};
    struct FileNotEmpty : FileOpenError {};
    using errinfo_path = boost::error_info<struct tag_LocalStoragePath, boost::filesystem::path>;

    // Never a null or failed stream: failure is a FileOpenError.
    InputStreamPtr openRead(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType) const;
    // Creates missing parent folders, applies the create behaviour and opens
    // the path. `ivPath` is the path the file will finally have.
    OutputStreamPtr openWrite(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType,
                              const boost::filesystem::path& ivPath, CreateBehaviour behaviour) const;
};
