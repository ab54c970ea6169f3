// The unqueued-save flag beside a form instance's data file (a local save
// that no upload holds yet), and the small names and look-ups the save and
// submit flows use.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Security/OutputStream.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/StringUtil.h"

#include <boost/filesystem/operations.hpp>

namespace {

const char* const kFormsFlagsChannel = "FormsSource";
const char* const kFormsUnqueuedSaveSuffix = ".hasUnqueuedSave";
const char* const kFormsFileExtension = ".form";

} // namespace

// The flag lies beside the data file, whose path does not depend on the library, so an empty one
// is passed: instance -4 gives data/-4.hasUnqueuedSave.
boost::filesystem::path FormsSourceImpl::getPathForInstanceDataUnqueuedSaveFlag(const NodeIDPtr& instance)
{
    return boost::filesystem::path(getPathForInstanceData({}, instance).string() + kFormsUnqueuedSaveSuffix);
}

void FormsSourceImpl::setUnqueuedSaveFlag(const NodeIDPtr& instance)
{
    try {
        // The writer does nothing because only the file's presence counts; setting the flag twice
        // just truncates an empty file again.
        LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::Unencrypted,
                                             getPathForInstanceDataUnqueuedSaveFlag(instance),
                                             [](const OutputStreamPtr&) {});
    } catch (...) {
        // Errors stop here and are logged; the caller gets no sign of them.
        ZYR_LOG_EXCEPTION(kFormsFlagsChannel, "Unexpected error in setUnqueuedSaveFlag");
    }
}

void FormsSourceImpl::resetUnqueuedSaveFlag(const NodeIDPtr& instance)
{
    try {
        const boost::filesystem::path flag = getPathForInstanceDataUnqueuedSaveFlag(instance);
        // Clearing a flag that was never set is allowed and does nothing.
        if (boost::filesystem::exists(flag)) {
            boost::filesystem::remove(flag);
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kFormsFlagsChannel, "Unexpected error in resetUnqueuedSaveFlag");
    }
}

// Unlike the setter and the reset, this lets a file system error reach the caller as an exception
// instead of answering false.
bool FormsSourceImpl::hasUnqueuedSave(const NodeIDPtr& instance)
{
    return boost::filesystem::exists(getPathForInstanceDataUnqueuedSaveFlag(instance));
}

// A record without a readable id is filed as FormInstance-0, because getid then answers 0.
boost::filesystem::path FormsSourceImpl::getMetadataIndexFilename(const FormMetadataPtr& metadata) const
{
    // The signed value: a device instance -4 is FormInstance--4.
    return indexFolder / ("FormInstance-" + StringUtil::toString(static_cast<long long>(metadata->getid())));
}

std::string FormsSourceImpl::ensureFilenameExtension(const std::string& name, const NodePtr&)
{
    // "report" becomes "report.form" and "report.form" stays as it is; an empty name becomes
    // ".form".
    return StringUtil::endsWith(name, kFormsFileExtension) ? name : name + kFormsFileExtension;
}

FormsSource::LibraryDTOPtr FormsSourceImpl::getLibrary(const NodeIDPtr& library)
{
    const DataStorePtr store = getDataStore();
    if (!store) {
        return {};
    }
    return store->getSyncLibraries()->getLibraryDTO(library);
}

std::function<void(OutputStreamPtr)> FormsSourceImpl::instanceDataWriter(const std::string& data)
{
    // The lambda owns a copy of the data, so it may run after the caller's string is gone; writing
    // by size keeps zero bytes inside the data.
    return [data](const OutputStreamPtr& output) { output->get().write(data.data(), static_cast<std::streamsize>(data.size())); };
}
