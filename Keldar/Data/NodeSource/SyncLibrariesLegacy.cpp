// The import of the library list that older versions kept as a text
// archive, "Libraries.txt". Read only: nothing writes the archive, and a
// successful import leaves it where it is.
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeSerialization.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/version.hpp>

#include <map>

namespace {

const char* const kSyncLibrariesLegacyChannel = "SyncLibraries";

} // namespace

// The archived form: the libraries keyed by identity, each node carrying its
// own child list. Only ever loaded.
class LegacyLibrary {
public:
    using LibraryKey = NodeIDConcreteType<NodeIDTypes::Library_type>;
    using Libraries = std::map<LibraryKey, boost::shared_ptr<Node>>;

    boost::shared_ptr<Libraries> libraries;

    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/)
    {
        archive & libraries;
    }
};

BOOST_CLASS_VERSION(LegacyLibrary, 0)

void SyncLibrariesImpl::loadLegacy()
{
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    try {
        LegacyLibrary legacy;
        {
            const InputStreamPtr stream = LocalStorage().openRead(legacyPath_, Zyr::Crypto::KeyType::NodeState);
            CheckedTextIArchive archive(stream->get());
            archive >> legacy;
        }
        const LibrariesMapPtr imported = boost::make_shared<LibrariesMap>();
        libraries_ = imported;
        if (legacy.libraries) {
            for (const auto& [id, node] : *legacy.libraries) {
                // An empty node pointer throws here (the null-pointer check).
                const auto children = boost::make_shared<NodeIDList>(node->getAllChildIDs(Node::NoRegenerate));
                imported->put(id.getValue(), LibraryHolder{node, children, {}});
            }
        }
        setLoadTime(Time::currentSteadyTime());
        ZYR_DEBUG(kSyncLibrariesLegacyChannel, "Loaded {0} libraries.", imported->size());
    } catch (...) {
        ZYR_LOG_EXCEPTION(kSyncLibrariesLegacyChannel,
                          fmt::format("Error loading libraries from {0} - removing", legacyPath_.string()));
        // An archive that cannot be deleted must not stop the data store
        // from starting: the next load tries the import again.
        try {
            Zyr::filesystem::remove(legacyPath_);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kSyncLibrariesLegacyChannel,
                              fmt::format("Could not remove the library archive {0}", legacyPath_.string()));
        }
    }
}
