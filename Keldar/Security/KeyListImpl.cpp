#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/StoredCredentials.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Serialization.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/array.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/serialization/boost_array.hpp>
#include <boost/serialization/map.hpp>
#include <cryptopp/aes.h>
#include <cryptopp/osrng.h>
#include <fmt/format.h>

using Zyr::Crypto::AesKey;
using Zyr::Crypto::KeyType;

namespace {

constexpr const char* kKeyListImplChannel = "KeyList";

using Lock = std::lock_guard<std::recursive_mutex>;

// The key file's plain content: the key map as the archive holds it. The
// buffers are wiped when the object goes away.
struct KeyFileContent {
    using RawKey = boost::array<std::uint8_t, AesKey::SIZE>;
    std::map<KeyType, RawKey> keys;

    KeyFileContent() = default;
    explicit KeyFileContent(const std::map<KeyType, AesKey>& from)
    {
        for (const auto& [type, key] : from) {
            RawKey& raw = keys[type];
            std::copy(key.data(), key.data() + AesKey::SIZE, raw.begin());
        }
    }
    KeyFileContent(const KeyFileContent&) = delete;
    KeyFileContent& operator=(const KeyFileContent&) = delete;
    ~KeyFileContent()
    {
        for (auto& entry : keys) {
            Zyr::Crypto::wipe(entry.second.data(), entry.second.size());
        }
    }

    std::map<KeyType, AesKey> toKeyMap() const
    {
        std::map<KeyType, AesKey> result;
        for (const auto& [type, raw] : keys) {
            result.emplace(type, AesKey(raw.data()));
        }
        return result;
    }

    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/)
    {
        archive & keys;
    }
};

// 32 bytes from a new X9.17 generator over AES, seeded from the system's
// non-blocking entropy source.
AesKey randomKey()
{
    CryptoPP::AutoSeededX917RNG<CryptoPP::AES> random;
    AesKey key;
    random.GenerateBlock(key.data(), key.size());
    return key;
}

} // namespace

KeyListImpl::KeyListImpl()
{
    if (!getKeyListFileExists()) {
        generateNewKeys();
    } else {
        ZYR_DEBUG(kKeyListImplChannel, "KeyFile already exists at {0}, waiting until we're given a key to load it",
                  getKeyListFilePath().string());
    }
}

KeyListImpl::~KeyListImpl() = default;

AesKey KeyListImpl::getKey(KeyType keyType)
{
    Lock lock(mutex_);
    if (std::optional<AesKey> derived = getDerivedKey(keyType)) {
        return std::move(*derived);
    }
    if (keys_.empty()) {
        BOOST_THROW_EXCEPTION(KeyListNotLoaded());
    }
    const auto found = keys_.find(keyType);
    if (found == keys_.end()) {
        // No file type uses it; answering with any fixed key would share it
        // between installations.
        BOOST_THROW_EXCEPTION(KeyListNotLoaded());
    }
    return found->second.clone();
}

bool KeyListImpl::isLoaded() const
{
    Lock lock(mutex_);
    return !keys_.empty();
}

void KeyListImpl::tryToLoad(const AesKey& keyFileKey)
{
    Lock lock(mutex_);
    if (isLoaded()) {
        return;
    }
    ZYR_DEBUG(kKeyListImplChannel, "Trying to load KeyList with a newly discovered key...");
    const boost::filesystem::path path = getKeyListFilePath();
    try {
        if (!getKeyListFileExists()) {
            ZYR_ERROR(kKeyListImplChannel, "Key file {0} does not exist", path.string());
            return;
        }
        KeyFileContent content;
        {
            InputStreamPtr stream = LocalStorage().openRead(path, keyFileKey);
            CheckedTextIArchive archive(stream->get());
            archive >> content;
        }
        ZYR_DEBUG(kKeyListImplChannel, "Successfully loaded {0} keys", content.keys.size());
        std::map<KeyType, AesKey> loaded = content.toKeyMap();
        keys_.swap(loaded);
        keyFileKey_ = keyFileKey.clone();
    } catch (const boost::archive::archive_exception&) {
        ZYR_LOG_EXCEPTION(kKeyListImplChannel,
                          fmt::format("Unable to load key file {0}, we probably tried the wrong key", path.string()));
    } catch (...) {
        ZYR_LOG_EXCEPTION(kKeyListImplChannel, fmt::format("Unknown exception in tryToLoad: {0}", path.string()));
    }
}

void KeyListImpl::saveKeys()
{
    Lock lock(mutex_);
    if (!keyFileKey_) {
        ZYR_ERROR(kKeyListImplChannel, "Tried to write out the keys, but the keyFileKey wasn't set");
        return;
    }
    if (getKeyListFileExists()) {
        return;
    }
    const boost::filesystem::path path = getKeyListFilePath();
    try {
        const KeyFileContent content(keys_);
        LocalStorage().openWriteArchive(LocalStorage::makeTempPath(), *keyFileKey_, path, LocalStorage::CreateNew,
                                        [&content](boost::archive::text_oarchive& archive) { archive << content; });
    } catch (...) {
        ZYR_LOG_EXCEPTION(kKeyListImplChannel, fmt::format("Error saving key list to {0}", path.string()));
    }
}

std::optional<AesKey> KeyListImpl::getKeyFileKeyEncryptedWith(const AesKey& wrappingKey) const
{
    Lock lock(mutex_);
    if (!keyFileKey_) {
        ZYR_WARN(kKeyListImplChannel, "Tried to get an encrypted device key, but the key file key wasn't set");
        return std::nullopt;
    }
    return Zyr::Crypto::encryptKey(*keyFileKey_, wrappingKey);
}

void KeyListImpl::generateNewKeys()
{
    {
        Lock lock(mutex_);
        removeAllKeysLocked();
        keyFileKey_ = randomKey();
        for (KeyType type : {Zyr::Crypto::SearchIndex, Zyr::Crypto::NodeState, Zyr::Crypto::BinaryData}) {
            generateKey(type);
        }
    }
    clearStoredKeys();
}

void KeyListImpl::removeAllKeys()
{
    {
        Lock lock(mutex_);
        removeAllKeysLocked();
    }
    clearStoredKeys();
}

void KeyListImpl::removeAllKeysLocked()
{
    Zyr::filesystem::remove(getKeyListFilePath());
    keyFileKey_.reset();
}

void KeyListImpl::generateKey(KeyType keyType)
{
    keys_.insert_or_assign(keyType, randomKey());
}

void KeyListImpl::clearStoredKeys()
{
    // The stored credentials lock themselves and then ask this list for the
    // type-8 key: calling them while holding this lock could deadlock.
    if (const ServerConfigPtr config = getApp()->getClientConfig()->getCurrentServerConfig()) {
        getApp()->getStoredCredentials()->clearKeys(config);
    }
}

bool KeyListImpl::getKeyListFileExists()
{
    return boost::filesystem::exists(getKeyListFilePath());
}

boost::filesystem::path KeyListImpl::getKeyListFilePath()
{
    return DataPaths::getKeyPath() / ("KeyList" + Serialization::ARCHIVE_EXTENSION);
}
