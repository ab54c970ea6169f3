// Restoring the form instances made on the device into a rebuilt node index
// from their backup metadata files in forms/index, and the state query.
// The restore changes no file and no cache of the source.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/ExceptionBase.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

const char* const kFormsRestoreChannel = "FormsSource";

class FormsBackupException : public Zyr::ExceptionBase {
public:
    using Zyr::ExceptionBase::ExceptionBase;
};

// A backup's file name as an identity: the short model type up to the first
// hyphen, then the signed decimal value, so FormInstance--12 is the form
// instance -12. Anything else throws.
NodeIDPtr formsBackupNodeID(const std::string& name)
{
    const std::size_t hyphen = name.find('-');
    if (hyphen == std::string::npos || hyphen == 0) {
        BOOST_THROW_EXCEPTION(FormsBackupException("No node identity in the backup name " + name));
    }
    const std::string valueText = name.substr(hyphen + 1);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(valueText.c_str(), &end, 10);
    const bool digitsOnly = !valueText.empty() && end == valueText.c_str() + valueText.size()
        && (std::isdigit(static_cast<unsigned char>(valueText[0])) || valueText[0] == '-');
    if (!digitsOnly || errno == ERANGE) {
        BOOST_THROW_EXCEPTION(FormsBackupException("No decimal value in the backup name " + name));
    }
    // The node model reads its own text form back; only the family is taken
    // from it here, as its value is written unsigned.
    const NodeIDPtr family = NodeID::constructFromFileNameString(name.substr(0, hyphen) + "-0");
    if (!family) {
        BOOST_THROW_EXCEPTION(FormsBackupException("No node type named in the backup name " + name));
    }
    return NodeID::make(family->getClass(), value);
}

} // namespace

void FormsSourceImpl::rebuildFormIndex()
{
    const DataStorePtr store = getDataStore();
    const boost::shared_ptr<NodeIndex> index = nodeIndexOf(store);
    if (!index) {
        return;
    }
    try {
        ZYR_WARN(kFormsRestoreChannel, "Scanning Form Index folder: {0}", indexFolder.string());
        for (boost::filesystem::directory_iterator entry(indexFolder), end; entry != end; ++entry) {
            const boost::filesystem::path path = entry->path();
            ZYR_WARN(kFormsRestoreChannel, "Processing node metadata file: {0}", path.string());
            try {
                const JsonWrapperPtr json = JsonWrapper::make();
                // A file that cannot be read, decrypted or parsed restores
                // nothing, rather than an empty node under its name.
                if (!json->load(path, Zyr::Crypto::KeyType::BinaryData)) {
                    BOOST_THROW_EXCEPTION(FormsBackupException("Unreadable backup node file " + path.string()));
                }
                const NodeIDPtr id = formsBackupNodeID(path.filename().string());
                const NodePtr node = boost::make_shared<Node>(*id, *json, store->getServer());
                if (node) {
                    index->writeNode(node);
                }
            } catch (const boost::exception& error) {
                ZYR_LOG_EXCEPTION(
                    kFormsRestoreChannel,
                    fmt::format("boost::exception while attempting to parse backup node JSON metadata file: {0}, {1}",
                                path.string(), boost::diagnostic_information(error)));
            } catch (...) {
                ZYR_LOG_EXCEPTION(
                    kFormsRestoreChannel,
                    fmt::format("Unknown exception while attempting to parse backup node JSON metadata file: {0}",
                                path.string()));
            }
        }
        ZYR_WARN(kFormsRestoreChannel, "{0}", "Rebuild form index finished.");
    } catch (...) {
        ZYR_LOG_EXCEPTION(kFormsRestoreChannel, "Unknown error rebuilding form index.");
    }
}

boost::shared_ptr<Lucene::TermQuery> FormsSourceImpl::queryByState(const std::string& state)
{
    return Lucene::newLucene<Lucene::TermQuery>(
        Lucene::newLucene<Lucene::Term>(Lucene::toUnicode(metadataField + ".state"), Lucene::toUnicode(state)));
}
