// Troubleshooting uploads: the log files, a crash report and the stored
// form data as a recovery report. They are sent
// at once, outside the request queue, with the session's token applied
// here, so they go out while the session counts as offline and their
// outcome never changes the online state.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyType.h"
#include "Keldar/Server/Protocol/MultipartFormatter.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/UUID.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <cstdint>

namespace {

const char* const kServerUploadsChannel = "Server";

// The shared count of one sendLogs call: the event goes with the last
// request to close, carrying the failures counted before it.
class LogUploadBatch {
public:
    explicit LogUploadBatch(std::int32_t files) : files_(files), remaining_(files) {}

    void failed() { ++failures_; }
    void closed()
    {
        if (--remaining_ == 0) {
            getApp()->raiseEvent(boost::make_shared<AppEvents::FinishedUploadingLogFiles>(files_, failures_.load()),
                                 DispatchType::WorkerThread);
        }
    }

private:
    const std::int32_t files_;
    std::atomic<std::int32_t> remaining_;
    std::atomic<std::int32_t> failures_{0};
};

} // namespace

RequestPtr ServerImpl::makeTroubleshootingRequest(const std::string& path)
{
    const RequestPtr request = getRequestFactory()->makeRequest(path);
    if (!request) {
        return {};
    }
    InstallID& installID = InstallID::sharedInstance();
    request->addRequestHeader(DeviceIdHeader, installID.getDevicePart());
    request->addRequestHeader(InstallIdHeader, installID.getInstallPart());
    return request;
}

void ServerImpl::applyToken(Request& request)
{
    if (const AuthTokenPtr token = tokenController_->getToken()) {
        token->applyTo(request);
    }
}

void ServerImpl::sendLogs()
{
    ZYR_DEBUG(kServerUploadsChannel, "Sending log files to server");
    const boost::shared_ptr<LogFileManager> manager = LogFileManager::get();
    if (!manager) {
        return;
    }
    const std::vector<boost::filesystem::path> files = manager->flushCurrentFileAndGetPendingUploads();
    if (files.empty()) {
        return;
    }
    const auto batch = boost::make_shared<LogUploadBatch>(static_cast<std::int32_t>(files.size()));
    for (const boost::filesystem::path& file : files) {
        const RequestPtr request = makeTroubleshootingRequest(LogUploadPath);
        if (!request) {
            batch->failed();
            batch->closed();
            continue;
        }
        // Log files are plain text written outside the storage gateway: read
        // through any key they would reach the server scrambled.
        request->setScrambledPostDataFile(file, OctetStreamType, false, Zyr::Crypto::KeyType::Unencrypted);
        applyToken(*request);
        Request::RequestSignals& signals = request->getSignals();
        signals.success.connect([file](const RequestPtr&) {
            if (const boost::shared_ptr<LogFileManager> current = LogFileManager::get()) {
                current->onFileSucceededUpload(file);
            }
        });
        signals.failure.connect([batch](const RequestPtr&) { batch->failed(); });
        signals.closed.connect([batch](const RequestPtr&) { batch->closed(); });
        try {
            request->doStart();
        } catch (...) {
            // It will never close: count it here.
            ZYR_LOG_EXCEPTION(kServerUploadsChannel, "Could not start a log upload");
            request->disconnectAll();
            batch->failed();
            batch->closed();
        }
    }
}

RequestPtr ServerImpl::sendCrashReport(const std::string& report)
{
    const RequestPtr request = makeTroubleshootingRequest(CrashReportPath);
    if (!request) {
        return {};
    }
    request->setJsonPostData(report, CrashReportPostDataName);
    applyToken(*request);
    request->setPostDataType(OctetStreamType);
    ZYR_WARN(kServerUploadsChannel, "Sending crash logs to {0}", request);
    request->doStart();
    return request;
}

namespace {

// Appends every entry of the folder as a part named with its full path,
// except the names the skip test refuses. A missing folder throws.
void appendFormFolder(MultipartFormatter& formatter, const boost::filesystem::path& folder,
                      const std::function<bool(const boost::filesystem::path&)>& skip)
{
    const LocalStorage storage;
    for (boost::filesystem::directory_iterator entry(folder), end; entry != end; ++entry) {
        const boost::filesystem::path path = entry->path();
        ZYR_DEBUG(kServerUploadsChannel, "Appending form data at path {0}", path.string());
        if (skip(path)) {
            continue;
        }
        formatter.addPart(path.string(), storage.openRead(path, Zyr::Crypto::KeyType::BinaryData));
    }
}

} // namespace

void ServerImpl::sendFormData()
{
    ZYR_DEBUG(kServerUploadsChannel, "Finding any local form data and sending it to the server");
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return;
    }
    const LocalStorage storage;
    const boost::filesystem::path written = storage.makeTempPathWithFileName(FormRecoveryFileName);
    const boost::filesystem::path postData = DataPaths::getPostDataPath();
    const boost::filesystem::path body = postData / UUID::makeRandom().toString();
    const boost::filesystem::path forms = dataStore->getBasePath() / "forms";
    try {
        // Written with the key the request reads it with, so the server
        // gets the multipart text, and encrypted at rest whatever the
        // policy says.
        OutputStreamPtr output =
            storage.openWrite(written, Zyr::Crypto::KeyType::Default, body, LocalStorage::CreateNew);
        MultipartFormatter formatter(output);
        appendFormFolder(formatter, forms / "data", [](const boost::filesystem::path& path) {
            return path.filename() == "Info" || path.extension() == ".hasUnqueuedSave";
        });
        appendFormFolder(formatter, forms / "archive", [](const boost::filesystem::path&) { return false; });
        formatter.appendLastBoundary();
        output->flush();
        if (!output->good()) {
            BOOST_THROW_EXCEPTION(LocalStorage::FileWriteError("The form-recovery file was not written whole"));
        }
        output.reset();
        Zyr::filesystem::create_private_directories(postData);
        Zyr::filesystem::rename(written, body);
    } catch (...) {
        // A file left here would refuse the next attempt's create-new.
        boost::system::error_code ignored;
        Zyr::filesystem::remove(written, ignored);
        throw;
    }

    const RequestPtr request = makeTroubleshootingRequest(CrashReportPath);
    if (!request) {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(body, ignored);
        return;
    }
    request->addRequestHeader(ReportFilenameHeader, FormRecoveryReportName);
    request->setScrambledPostDataFile(body, OctetStreamType, true, Zyr::Crypto::KeyType::Default);
    Request::RequestSignals& signals = request->getSignals();
    signals.success.connect([](const RequestPtr&) {
        getApp()->raiseEvent(boost::make_shared<AppEvents::FinishedUploadingRecoveryData>(true),
                             DispatchType::WorkerThread);
    });
    signals.failure.connect([](const RequestPtr&) {
        getApp()->raiseEvent(boost::make_shared<AppEvents::FinishedUploadingRecoveryData>(false),
                             DispatchType::WorkerThread);
    });
    applyToken(*request);
    request->doStart();
}
