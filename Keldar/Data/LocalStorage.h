#pragma once
// LocalStorage: the gateway through which the core reads and writes its
// files, plain or AES-256 encrypted in counter mode by key type (see
// Zyr::Crypto::useEncryption) or with an explicit key. Callers give full
// paths; the gateway adds parent-folder creation (mode 0700), the create
// behaviours, safe replacement (a temporary file written with the counter
// block of its final name, then renamed over the target, so a reader sees
// the old or the new file and never a partial one), text archives, copying,
// SHA-1 content hashes and temporary paths in a per-run folder.
//
// No state: make one on the stack wherever needed. Any thread may call it;
// it takes no lock and does not serialise access to a file (callers that
// share a file or stream coordinate themselves). Key failures surface as
// FileOpenError, so callers catch only this family, plus the file system's
// errors from folder creation, status checks and renames.

#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/KeyType.h"
#include "Keldar/Security/OutputStream.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/exception/error_info.hpp>
#include <boost/filesystem/path.hpp>

#include <functional>
#include <istream>
#include <string>

namespace boost::archive {
class text_oarchive;
}

class LocalStorage {
public:
    // What the caller expects of a file it opens for writing; the file is
    // always written from its start. Other values behave as Truncate.
    enum CreateBehaviour : int {
        CreateNew = 0,  // the path must not exist (FileAlreadyExists)
        ReuseEmpty = 1, // the path must be an empty regular file (FileDoesNotExist, FileNotEmpty)
        Truncate = 2,   // created or truncated
    };

    // Declares that an operation reads the stream it is given to the end and
    // closes it.
    struct ClosesInputStream {};

    class LocalStorageException : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };
    // A file could not be opened, a key was not available, or a copy was
    // given a missing stream.
    class FileOpenError : public LocalStorageException {
    public:
        using LocalStorageException::LocalStorageException;
    };
    class FileAlreadyExists : public FileOpenError {
    public:
        using FileOpenError::FileOpenError;
    };
    class FileDoesNotExist : public FileOpenError {
    public:
        using FileOpenError::FileOpenError;
    };
    class FileNotEmpty : public FileOpenError {
    public:
        using FileOpenError::FileOpenError;
    };
    // The stream of a writer form failed (a write or the final flush did not
    // reach the file); the file was not moved into place.
    class FileWriteError : public FileOpenError {
    public:
        using FileOpenError::FileOpenError;
    };

    // Details attached for diagnostics: the path concerned, a text ("File
    // does not exist"), and the error that caused the failure (a key-list
    // or file-system error) as boost::errinfo_nested_exception.
    using errinfo_path = boost::error_info<struct tag_LocalStoragePath, boost::filesystem::path>;
    using errinfo_text = boost::error_info<struct tag_LocalStorageText, std::string>;

    using Writer = std::function<void(OutputStreamPtr)>;
    using ArchiveWriter = std::function<void(boost::archive::text_oarchive&)>;

    // Opens for binary reading, decrypting when the key type is encrypted
    // (counter block from the file's own name). Never a null or failed
    // stream: failure is a FileOpenError.
    InputStreamPtr openRead(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType) const;
    // The same with an explicit key; always decrypts.
    InputStreamPtr openRead(const boost::filesystem::path& path, const Zyr::Crypto::AesKey& key) const;

    // Creates missing parent folders, applies the create behaviour, opens the
    // path for binary writing from its start, encrypting when the key type
    // is encrypted with the counter block of `finalPath`'s name, and gives
    // the file the program's file mode. A caller writing in place passes the
    // same path twice.
    OutputStreamPtr openWrite(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType,
                              const boost::filesystem::path& finalPath, CreateBehaviour behaviour) const;
    // The same with an explicit key; always encrypts.
    OutputStreamPtr openWrite(const boost::filesystem::path& path, const Zyr::Crypto::AesKey& key,
                              const boost::filesystem::path& finalPath, CreateBehaviour behaviour) const;

    // Opens as above, runs the writer, pushes every byte through the cipher into the file, checks
    // that it took them all, releases the stream and renames the file to `finalPath`, replacing
    // what is there. When the writer throws, or the stream failed (FileWriteError, logged), nothing
    // is moved and the target keeps its content; the temporary file stays behind.
    void openWrite(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType,
                   const boost::filesystem::path& finalPath, CreateBehaviour behaviour, const Writer& writer) const;
    // The same with an explicit key; always encrypts.
    void openWrite(const boost::filesystem::path& path, const Zyr::Crypto::AesKey& key,
                   const boost::filesystem::path& finalPath, CreateBehaviour behaviour, const Writer& writer) const;
    // Writes `path` safely through a new temporary path (makeTempPath). The
    // folder of `path` must exist.
    void openWrite(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path, const Writer& writer) const;
    // Writes `path` in place (truncated), with the same push and check; a failure part-way leaves
    // a partly written file (and raises FileWriteError when the stream failed).
    void openWriteWithTruncate(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path,
                               const Writer& writer) const;

    // The writer forms for a boost text archive (default flags) over the
    // stream; the archive is finished before the stream is released.
    void openWriteArchive(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType,
                          const boost::filesystem::path& finalPath, CreateBehaviour behaviour,
                          const ArchiveWriter& writer) const;
    void openWriteArchive(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path,
                          const ArchiveWriter& writer) const;
    void openWriteArchive(const boost::filesystem::path& path, const Zyr::Crypto::AesKey& key,
                          const boost::filesystem::path& finalPath, CreateBehaviour behaviour,
                          const ArchiveWriter& writer) const;

    // The temporary folder, this run's session id, then a new random UUID.
    // Creates nothing.
    static boost::filesystem::path makeTempPath();
    // The temporary folder, this run's session id, then the name; the same
    // name gives the same path for the whole run. Creates nothing.
    boost::filesystem::path makeTempPathWithFileName(const std::string& fileName) const;

    // Copies every remaining byte of the input's plaintext into the output,
    // each stream applying its own key. Both are required (FileOpenError).
    void copyData(const InputStreamPtr& input, const OutputStreamPtr& output) const;

    // SHA-1 of the file's plaintext as 40 lower-case hexadecimal digits;
    // empty when the file is missing, cannot be opened or cannot be read to
    // its end.
    std::string hashOfFile(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType) const;
    // SHA-1 of the bytes from the stream's position to its end; empty (and
    // logged) when a read fails before the end, so a prefix never passes for
    // the whole content.
    static std::string hashOfStream(std::istream& stream);
};
