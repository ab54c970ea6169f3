/*
 * Places plain copies on disk and removes them again. The constructors settle the target path
 * through topLevelPath or childPath; those without a source create an empty file or folder at
 * once, while those with one just note its path and key type. createNonsecureFile then decrypts
 * through LocalStorage, using copyOverlapped for large sources. Each route that creates something
 * first calls makePrivateNonsecureFolder, because deleteNonsecureBaseFolder may have taken the
 * folder away. The destructor drops the children before its own path, and errors reported while
 * deleting are swallowed or logged rather than thrown.
 */
#include "Keldar/Security/TemporaryNonsecureFile.h"

#include "Keldar/Application.h"
#include "Keldar/Data/LocalDataFolders.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/FileNames.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/UUID.h"

#include <boost/exception/errinfo_nested_exception.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/filesystem/operations.hpp>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

using Zyr::Crypto::KeyType;
namespace fs = boost::filesystem;

namespace {

constexpr char kTemporaryNonsecureFileChannel[] = "TemporaryNonsecureFile";

// Other users on the machine must not read the plain copies: the folder is
// made, or tightened, to owner-only before a copy goes into it.
void makePrivateNonsecureFolder()
{
    const fs::path folder = DataPaths::getNonsecureFilePath();
    Zyr::filesystem::create_private_directories(folder);
    // This also covers a folder that already existed with wider rights. It throws on failure, so
    // no copy is written into a folder that could not be tightened.
    fs::permissions(folder, fs::owner_all);
}

// From this size on a copy decrypts and writes at once; below it, the
// second thread costs more than it saves.
constexpr std::uintmax_t kOverlappedCopyFrom = 4u << 20;

// Copies with decrypting and writing overlapped: a reader thread fills one
// block while this thread writes the other, so a large copy takes about as
// long as its decrypting read alone (the plain write into the page cache
// costs about as much again). The writes stay on this thread, in order. A
// read failure is thrown here; a failed write leaves the output bad.
void copyOverlapped(std::istream& input, std::ostream& output)
{
    constexpr std::size_t kBlockSize = 1u << 20;
    // The two blocks are handed back and forth through `full`: while it is false the block belongs
    // to the reader, while it is true to the writer. Each side touches `bytes` just during its own
    // turn, so the slow work needs no lock.
    struct Block {
        std::vector<char> bytes = std::vector<char>(kBlockSize);
        std::streamsize size = 0;
        bool full = false;
    };
    Block blocks[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::exception_ptr failure;
    // Working on the buffers directly bypasses the streams' own state flags, so a short write has
    // to be turned into badbit by hand below.
    std::streambuf& from = *input.rdbuf();
    std::streambuf& to = *output.rdbuf();

    // Both threads start at block 0 and alternate with i ^= 1, which keeps the output in order. If
    // reads fill their blocks, a 4.5 MiB source goes 0, 1, 0, 1, then half a block in 0, then size
    // 0 in block 1 as the end mark.
    std::thread reader([&] {
        for (std::size_t i = 0;; i ^= 1) {
            Block& block = blocks[i];
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || !block.full; });
                if (stop) {
                    return;
                }
            }
            std::streamsize size = 0;
            std::exception_ptr failed;
            // An exception leaving a thread function would end the program, so it is caught here
            // and carried to the writing thread in `failure`.
            try {
                size = from.sgetn(block.bytes.data(), static_cast<std::streamsize>(kBlockSize));
            } catch (...) {
                failed = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                failure = failed;
                // A failed read is passed on as size 0, the same mark as the end of input, so the
                // writer wakes and stops in both cases.
                block.size = failed ? 0 : size;
                block.full = true;
            }
            changed.notify_all();
            if (size <= 0 || failed) {
                return;
            }
        }
    });
    // The reader uses locals of this function, so it must be joined on every way out; destroying a
    // joinable std::thread would also terminate the program. Setting `stop` under the mutex keeps
    // the reader from missing the wake-up between its test and its wait.
    const auto stopReader = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        reader.join();
    };
    try {
        for (std::size_t i = 0;; i ^= 1) {
            Block& block = blocks[i];
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return block.full; });
            const std::streamsize size = block.size;
            // The write runs unlocked so that the reader can fill the other block meanwhile;
            // `full` stays true until the bytes are out.
            lock.unlock();
            if (size <= 0) {
                break;
            }
            if (to.sputn(block.bytes.data(), size) != size) {
                output.setstate(std::ios_base::badbit);
                break;
            }
            lock.lock();
            block.full = false;
            lock.unlock();
            changed.notify_all();
        }
    } catch (...) {
        stopReader();
        throw;
    }
    stopReader();
    // After the join no lock is needed to read `failure`. A read failure is thrown even if the
    // loop ended because of a failed write.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

fs::path topLevelPath(const std::string& name)
{
    // The random folder is only named here; whoever creates the copy makes it. A name such as
    // "a.txt" gives folder / UUID / "a.txt".
    const fs::path folder = DataPaths::getNonsecureFilePath() / UUID::makeRandom().toString();
    return FileNames::pathInsideFolder(folder, FileNames::makeSafeFileName(name));
}

fs::path childPath(const TemporaryNonsecureFilePtr& parent, const std::string& name)
{
    return FileNames::pathInsideFolder(parent->getNonsecureFilePath(), FileNames::makeSafeFileName(name));
}

// Local documents lie in a plain or an encrypted folder; everything else is
// node data under the binary-data key.
KeyType sourceKeyType(const NodeID& nodeId, const fs::path& sourcePath)
{
    // The pointer form of dynamic_cast gives null for another node type instead of throwing.
    if (!dynamic_cast<const NodeIDConcreteType<NodeIDTypes::LocalFile_type>*>(&nodeId)) {
        return KeyType::BinaryData;
    }
    return getApp()->getLocalDataStore()->isLocalDataPathEncrypted(sourcePath) ? KeyType::BinaryData
                                                                               : KeyType::Unencrypted;
}

void createEmptyFile(const fs::path& path)
{
    makePrivateNonsecureFolder();
    // The returned stream is not kept: opening with Truncate is enough to leave an empty file.
    LocalStorage().openWrite(path, KeyType::Unencrypted, path, LocalStorage::Truncate);
}

void createEmptyFolder(const fs::path& path)
{
    makePrivateNonsecureFolder();
    LocalDataFolders::makeFolder(path);
}

void createEmpty(const fs::path& path, bool isFolder)
{
    if (isFolder) {
        createEmptyFolder(path);
    } else {
        createEmptyFile(path);
    }
}

} // namespace

TemporaryNonsecureFile::TemporaryNonsecureFile(const std::string& fileName)
    : TemporaryNonsecureFile(fileName, false)
{
}

TemporaryNonsecureFile::TemporaryNonsecureFile(const std::string& name, bool isFolder)
    : nonsecurePath_(topLevelPath(name))
{
    // sourcePath_ stays empty for this kind of object, so createNonsecureFile is meant for objects
    // built with a source.
    createEmpty(nonsecurePath_, isFolder);
}

TemporaryNonsecureFile::TemporaryNonsecureFile(const TemporaryNonsecureFilePtr& parent, const std::string& name,
                                               bool isFolder)
    : nonsecurePath_(childPath(parent, name))
{
    createEmpty(nonsecurePath_, isFolder);
}

TemporaryNonsecureFile::TemporaryNonsecureFile(const TemporaryNonsecureFilePtr& parent, const fs::path& sourcePath,
                                               const std::string& fileName, const NodeID& nodeId)
    : sourcePath_(sourcePath), nonsecurePath_(childPath(parent, fileName)), keyType_(sourceKeyType(nodeId, sourcePath))
{
}

TemporaryNonsecureFile::TemporaryNonsecureFile(const fs::path& sourcePath, const std::string& fileName,
                                               const NodeID& nodeId)
    : sourcePath_(sourcePath), nonsecurePath_(topLevelPath(fileName)), keyType_(sourceKeyType(nodeId, sourcePath))
{
}

TemporaryNonsecureFile::~TemporaryNonsecureFile()
{
    // The children first: a folder copy can only go once it is empty.
    children.clear();
    deleteNonsecureFile();
}

bool TemporaryNonsecureFile::createNonsecureFile()
{
    try {
        makePrivateNonsecureFolder();
        const LocalStorage storage;
        // The source is opened before the target, so if this throws, an earlier copy has not yet
        // been truncated.
        InputStreamPtr input = storage.openRead(sourcePath_, keyType_);
        OutputStreamPtr output
            = storage.openWrite(nonsecurePath_, KeyType::Unencrypted, nonsecurePath_, LocalStorage::Truncate);
        boost::system::error_code sizeUnknown;
        // On error file_size returns the largest uintmax_t, which would pass the size test; the
        // check of sizeUnknown sends such a source to the ordinary copy.
        if (fs::file_size(sourcePath_, sizeUnknown) >= kOverlappedCopyFrom && !sizeUnknown) {
            copyOverlapped(input->get(), output->get());
        } else {
            storage.copyData(input, output);
        }
        // Buffered bytes may fail only when pushed out, so the flush must come before the state is
        // tested. This test is also what notices the badbit set by copyOverlapped.
        output->flush();
        if (!output->good()) {
            BOOST_THROW_EXCEPTION(LocalStorage::FileWriteError("The stream failed while writing")
                                  << LocalStorage::errinfo_path(nonsecurePath_));
        }
        return true;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kTemporaryNonsecureFileChannel, "Exception creating nonsecure file");
        // The write error thrown above passes through here too, so callers catch one type. The
        // attached path is the source's; the first exception travels along as the nested one.
        BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError("Exception creating nonsecure file")
                              << LocalStorage::errinfo_path(sourcePath_)
                              << boost::errinfo_nested_exception(boost::current_exception()));
    }
}

bool TemporaryNonsecureFile::deleteNonsecureFile()
{
    // Whatever is left goes with the clean-up at the next start or end.
    boost::system::error_code ignored;
    Zyr::filesystem::remove(nonsecurePath_, ignored);
    if (!ignored) {
        // For a child copy this is the parent's folder, which stays as long as it holds other
        // entries.
        Zyr::filesystem::remove(nonsecurePath_.parent_path(), ignored);
    }
    return true;
}

void TemporaryNonsecureFile::deleteNonsecureBaseFolder()
{
    const fs::path folder = DataPaths::getNonsecureFilePath();
    boost::system::error_code error;
    Zyr::filesystem::remove_all(folder, error);
    if (error) {
        ZYR_WARN(kTemporaryNonsecureFileChannel, "Unable to remove all files at {0} as {1}", folder.string(), error.message());
    }
}
