#include "Keldar/Interface/EditState.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/UUID.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/serialization/optional.hpp>

namespace {

// Beside the state file, so that the final rename stays within one file
// system.
boost::filesystem::path makeTempPathBeside(const boost::filesystem::path& path)
{
    return path.parent_path() / (path.filename().string() + "." + UUID::makeRandom().toString() + ".tmp");
}

} // namespace

bool EditState::EditingInLibrary::valid() const
{
    if (!node) {
        ZYR_ERROR("EditingInLibrary", "Missing node {0}", node);
        return false;
    }
    if (!saveLocation) {
        ZYR_ERROR("EditingInLibrary", "Missing saveLocation {0}", saveLocation);
        return false;
    }
    return true;
}

template <class Archive>
void EditState::EditingInLibrary::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & node;
    archive & saveLocation;
}

template void EditState::EditingInLibrary::serialize(boost::archive::text_iarchive&, unsigned int);
template void EditState::EditingInLibrary::serialize(CheckedTextIArchive&, unsigned int);
template void EditState::EditingInLibrary::serialize(boost::archive::text_oarchive&, unsigned int);

EditState::EditState(boost::filesystem::path path) : path_(std::move(path))
{
    load();
}

void EditState::load()
{
    try {
        boost::system::error_code ec;
        const boost::filesystem::file_status status = boost::filesystem::status(path_, ec);
        if (ec || status.type() == boost::filesystem::file_not_found) {
            return;
        }
        const InputStreamPtr stream = LocalStorage().openRead(path_, Zyr::Crypto::NodeState);
        CheckedTextIArchive archive(stream->get());
        boost::optional<EditingInLibrary> loaded;
        archive >> loaded;
        editingInLibrary_ = loaded;
    } catch (...) {
        ZYR_LOG_EXCEPTION("EditState", fmt::format("Couldn't load EditState from {0}", path_.string()));
    }
}

void EditState::save()
{
    const boost::optional<EditingInLibrary> copy = editingInLibrary_;
    boost::filesystem::path tempPath;
    try {
        tempPath = makeTempPathBeside(path_);
        LocalStorage().openWriteArchive(tempPath, Zyr::Crypto::NodeState, path_, LocalStorage::CreateNew,
                                        [&copy](boost::archive::text_oarchive& archive) { archive << copy; });
    } catch (...) {
        ZYR_LOG_EXCEPTION("EditState", fmt::format("Couldn't save EditState to {0}", path_.string()));
        if (!tempPath.empty()) {
            boost::system::error_code ignored;
            Zyr::filesystem::remove(tempPath, ignored);
        }
    }
}

void EditState::clear()
{
    editingInLibrary_ = boost::none;
    save();
}
