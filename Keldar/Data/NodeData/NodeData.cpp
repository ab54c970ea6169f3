#include "Keldar/Data/NodeData/NodeData.h"

#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/KeyType.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <ostream>

NodeData::Signal NodeData::signalFileBecamePresent;
NodeData::Signal NodeData::signalFileBecameAbsent;
NodeData::Signal NodeData::signalFileBecameStale;
NodeData::Signal NodeData::signalFileProcessingBegan;
NodeData::ResultSignal NodeData::signalFileProcessingEnded;
NodeData::Signal NodeData::signalFileFetchingBegan;
NodeData::ResultSignal NodeData::signalFileFetchingEnded;
NodeData::Signal NodeData::signalFileStateChanged;

namespace {

using Guard = std::lock_guard<NodeData>;

} // namespace

NodeData::NodeData(const NodeID& nodeID, const boost::filesystem::path& readPath, bool dataEncrypted,
                   const NodePtr& node)
    : nodeID_(nodeID.clone())
    , dataPath_(readPath)
    , readPath_(readPath)
    , dataEncrypted_(dataEncrypted)
{
    node_ = node;
}

NodeData::~NodeData() = default;

const NodeID& NodeData::getNodeID() const
{
    return *nodeID_;
}

bool NodeData::isFilePresent() const
{
    return boost::filesystem::exists(readPath_);
}

void NodeData::raiseAboutNode(const EventPtr& event) const
{
    EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
}

void NodeData::fileEmplaced()
{
    Guard guard(*this);
    const bool superseding = processing_;
    if (superseding) {
        cancelProcessing();
    }
    ZYR_ASSERT(isFilePresent());
    signalFileBecamePresent(shared_from_this());
    raiseAboutNode(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(nodeID_->clone()));
    if (superseding) {
        // processingEnded starts it, after the cancelled run's end.
        restartPending_ = true;
    } else {
        startProcessing();
    }
}

void NodeData::fileRemoved()
{
    Guard guard(*this);
    restartPending_ = false;
    if (processing_) {
        cancelProcessing();
    }
    if (processed_) {
        resetProcessedData();
    }
    signalFileBecameAbsent(shared_from_this());
    signalFileStateChanged(shared_from_this());
}

void NodeData::newerDataPending()
{
    Guard guard(*this);
    signalFileBecameStale(shared_from_this());
    signalFileStateChanged(shared_from_this());
    raiseAboutNode(boost::make_shared<NodeEvents::NodeDataFileBecameStale>(nodeID_->clone()));
}

void NodeData::downloadStarted()
{
    Guard guard(*this);
    signalFileFetchingBegan(shared_from_this());
    signalFileStateChanged(shared_from_this());
    raiseAboutNode(boost::make_shared<NodeEvents::NodeDataDownloadStarted>(nodeID_->clone()));
}

void NodeData::downloadStopped(Zyr::Error result)
{
    Guard guard(*this);
    signalFileFetchingEnded(shared_from_this(), result);
    signalFileStateChanged(shared_from_this());
    raiseAboutNode(boost::make_shared<NodeEvents::NodeDataDownloadStopped>(nodeID_->clone()));
}

void NodeData::startProcessing()
{
    Guard guard(*this);
    ZYR_ASSERT(!processing_);
    failed_ = false;
    processing_ = true;
    processed_ = false;
    // A run still live here is superseded: its reports no longer apply.
    const std::uint64_t run = ++run_;
    runCancelled_ = false;
    restartPending_ = false;
    const NodeDataPtr self = shared_from_this();
    if (getNode() && isCompoundFileOrCompoundFileMember()) {
        // The compound-file handler owns the run from here and ends it.
        raiseAboutNode(boost::make_shared<NodeEvents::CompoundFileNeedsProcessing>(nodeID_, self));
        return;
    }
    WorkQueue::sharedInstance().performOnWorkerThread([self, run] { self->runStep(run); });
}

void NodeData::cancelProcessing()
{
    Guard guard(*this);
    ZYR_ASSERT(processing_);
    if (!processing_) {
        return;
    }
    runCancelled_ = true;
    const NodeDataPtr self = shared_from_this();
    const std::uint64_t run = run_;
    WorkQueue::sharedInstance().performOnMainWorkerThread([self, run] { self->cancelRun(run); });
}

void NodeData::cancelRun(std::uint64_t run)
{
    Guard guard(*this);
    if (processing_ && run == run_) {
        implCancelProcessing();
    }
}

bool NodeData::isLiveRun(std::uint64_t run) const
{
    return processing_ && run == run_ && !runCancelled_;
}

void NodeData::runStarted(std::uint64_t run)
{
    Guard guard(*this);
    if (isLiveRun(run)) {
        processingStarted();
    }
}

void NodeData::runEnded(std::uint64_t run, Zyr::Error result)
{
    Guard guard(*this);
    if (isLiveRun(run)) {
        processingEnded(result);
    }
}

void NodeData::postRunEnded(std::uint64_t run, Zyr::Error result)
{
    const NodeDataPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnMainWorkerThread([self, run, result] { self->runEnded(run, result); });
}

void NodeData::processingStarted()
{
    Guard guard(*this);
    ZYR_ASSERT(processing_);
    signalFileProcessingBegan(shared_from_this());
    signalFileStateChanged(shared_from_this());
}

void NodeData::processingEnded(Zyr::Error result)
{
    Guard guard(*this);
    ZYR_ASSERT(processing_);
    processing_ = false;
    processed_ = !result;
    failed_ = static_cast<bool>(result);
    signalFileProcessingEnded(shared_from_this(), result);
    signalFileStateChanged(shared_from_this());
    raiseAboutNode(boost::make_shared<NodeEvents::NodeDataProcessed>(nodeID_->clone()));
    if (restartPending_ && !processing_) {
        startProcessing();
    }
}

void NodeData::processingEnded(bool failed)
{
    processingEnded(Zyr::Error(failed));
}

void NodeData::resetProcessedData()
{
    Guard guard(*this);
    implResetProcessedData();
    processed_ = false;
}

void NodeData::startProcessingMain()
{
    std::uint64_t run = 0;
    {
        Guard guard(*this);
        ZYR_ASSERT(processing_);
        run = run_;
    }
    runStep(run);
}

void NodeData::runStep(std::uint64_t run)
{
    // Taken before the lock and never under it: a step may take the lock.
    std::lock_guard<std::mutex> step(stepMutex_);
    {
        Guard guard(*this);
        if (!isLiveRun(run)) {
            // Superseded or cancelled before it began; its cancellation
            // reports its end.
            return;
        }
    }
    const NodeDataPtr self = shared_from_this();
    try {
        if (!isFilePresent()) {
            ZYR_ERROR("NodeData", "File {0} for {1} has gone missing before processing started", readPath_.string(),
                      *this);
            // Ends the run, so that waiters hear of it and a later request
            // can start again.
            postRunEnded(run, Zyr::Error(true));
            return;
        }
        WorkQueue::sharedInstance().performOnMainWorkerThread([self, run] { self->runStarted(run); });
        const Zyr::Error result = implStartProcessing();
        postRunEnded(run, result);
    } catch (...) {
        ZYR_LOG_EXCEPTION("NodeData", fmt::format("Unexpected exception occured while processing node data {0}", *this));
        // Posted like every end, so that it follows the began report.
        postRunEnded(run, Zyr::Error(true));
    }
}

Zyr::Error NodeData::implStartProcessing()
{
    return Zyr::Error(false);
}

void NodeData::implCancelProcessing()
{
    processingEnded(Zyr::Error(true));
}

void NodeData::implResetProcessedData()
{
}

boost::shared_ptr<InputStream> NodeData::makeReadStream() const
{
    if (!isFilePresent()) {
        BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError());
    }
    ZYR_DEBUG("Request", "Reading info from readpath at {0} ", readPath_.string());
    return LocalStorage().openRead(readPath_, Zyr::Crypto::KeyType::BinaryData);
}

boost::shared_ptr<TemporaryNonsecureFile> NodeData::copyToTempFile(std::string fileName)
{
    if (!boost::filesystem::exists(dataPath_)) {
        return boost::shared_ptr<TemporaryNonsecureFile>();
    }
    try {
        const auto copy = boost::make_shared<TemporaryNonsecureFile>(dataPath_, fileName, *nodeID_);
        if (copy->createNonsecureFile()) {
            return copy;
        }
    } catch (const std::exception&) {
        // A name that leaves its folder or a failed copy: the caller only
        // learns that there is no copy.
        ZYR_LOG_EXCEPTION("NodeData", fmt::format("No temporary copy of {0}", *this));
    }
    return boost::shared_ptr<TemporaryNonsecureFile>();
}

bool NodeData::isOutlookMessageFile(const NodePtr& node)
{
    if (!node) {
        return false;
    }
    const NodeID& id = node->getID();
    if (!id.isChannelNodeOrBrowse() && !id.isLocalFile() && !id.isCompoundFileMember()) {
        return false;
    }
    const std::string contentType = StringUtil::toLower(node->getContentType());
    if (contentType == ContentTypes::application_msoutlook || contentType == ContentTypes::application_vnd_outlook_msg) {
        return true;
    }
    if (!contentType.empty() && contentType != ContentTypes::application_octet_stream &&
        !StringUtil::contains(contentType, "outlook")) {
        return false;
    }
    return StringUtil::endsWith(StringUtil::toLower(node->getTitle()), ".msg");
}

bool NodeData::isSupportedCompoundFile(const NodePtr& node)
{
    return node && node->isFile() && isOutlookMessageFile(node);
}

bool NodeData::isCompoundFileOrCompoundFileMember() const
{
    const NodePtr node = getNode();
    if (!node) {
        return false;
    }
    return node->getID().isCompoundFileMember() || isSupportedCompoundFile(node);
}

bool NodeData::getShouldOpenFileDirectlyFromPath() const
{
    return isCompoundFileOrCompoundFileMember() && !isDataEncrypted() && isFilePresent();
}

std::ostream& operator<<(std::ostream& out, const NodeData& data)
{
    return out << "NodeData(" << data.getNodeID() << ")";
}
