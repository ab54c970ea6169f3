// The uploader thread of an edited copy and the watcher base, with a
// scripted document.

#include "Keldar/Data/EditableDocumentUploader.h"
#include "Keldar/Data/FileWatcher.h"
#include "Keldar/Data/tests/InertEditableDocument.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

using UploaderClock = std::chrono::steady_clock;

// Only a name in log lines: the scripted document never touches a file.
const std::string kUploaderDocumentPath = "copies/Plan.docx";

class ScriptedDocument : public VelmorTest::InertEditableDocument {
public:
    std::string getFilePath() const override { return kUploaderDocumentPath; }
    void notifyDocumentClosed() override { ++closedNotices; }
    void notifyDocumentChanged() override { ++changedNotices; }
    bool uploadIfModified() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            attempts.push_back(UploaderClock::now());
        }
        if (throwOnUpload) {
            throw std::runtime_error("disk gone");
        }
        if (duringUpload) {
            duringUpload();
        }
        const bool uploaded = uploadSucceeds.load();
        successes += uploaded ? 1 : 0;
        return uploaded;
    }
    bool cleanupFile() override
    {
        attemptsAtCleanup = static_cast<int>(attemptCount());
        ++cleanups;
        if (onCleanup) {
            onCleanup();
        }
        return cleanupSucceeds.load();
    }

    std::size_t attemptCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return attempts.size();
    }

    std::mutex mutex;
    std::vector<UploaderClock::time_point> attempts;
    std::atomic<bool> uploadSucceeds{false};
    std::atomic<bool> throwOnUpload{false};
    std::atomic<int> successes{0};
    std::atomic<int> cleanups{0};
    std::atomic<bool> cleanupSucceeds{true};
    std::atomic<int> attemptsAtCleanup{-1};
    std::atomic<int> closedNotices{0};
    std::atomic<int> changedNotices{0};
    std::function<void()> onCleanup;
    std::function<void()> duringUpload;
};

class RecordingWatcher : public Zyr::filesystem::FileWatcher {
public:
    explicit RecordingWatcher(const boost::shared_ptr<EditableDocument>& document) : FileWatcher(document) {}
    void start() override {}
    void stop() override {}
    void checkForCleanup() override {}
};

} // namespace

TEST(EditableDocumentUploader, AnUnreadableCopyIsRetriedAboutEverySecondUntilItUploads)
{
    const auto document = boost::make_shared<ScriptedDocument>();
    const auto uploader = EditableDocumentUploader::make(document);
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->attemptCount() >= 3; }, 20s));
    {
        std::lock_guard<std::mutex> lock(document->mutex);
        for (std::size_t i = 1; i < 3; ++i) {
            // The wait is a second; a loaded machine may only add to it.
            EXPECT_GE(document->attempts[i] - document->attempts[i - 1], 900ms);
        }
    }
    document->uploadSucceeds = true;
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->successes.load() == 1; }, 20s));

    // Uploaded: the request is cleared, so one new request makes exactly one
    // new attempt (a standing request would call again at once).
    const std::size_t settled = document->attemptCount();
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->successes.load() == 2; }, 20s));
    uploader->stop();
    EXPECT_EQ(document->attemptCount(), settled + 1);
}

TEST(EditableDocumentUploader, ASaveDuringAnUploadIsUploadedAfterIt)
{
    // The copy changes again after the upload has read it: that change must
    // not be taken as sent when the first upload ends.
    const auto document = boost::make_shared<ScriptedDocument>();
    document->uploadSucceeds = true;
    boost::weak_ptr<EditableDocumentUploader> weak;
    std::atomic<bool> savedAgain{false};
    document->duringUpload = [&] {
        if (!savedAgain.exchange(true)) {
            if (const auto uploader = weak.lock()) {
                uploader->setUploadRequired();
            }
        }
    };
    const auto uploader = EditableDocumentUploader::make(document);
    weak = uploader;
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->successes.load() == 2; }, 20s))
        << "the save made during the first upload was dropped";
    uploader->stop();
    EXPECT_EQ(document->attemptCount(), 2u);
}

TEST(EditableDocumentUploader, CleanUpEndsTheThreadAndAStopFromInsideOnlyAsks)
{
    const auto document = boost::make_shared<ScriptedDocument>();
    auto uploader = EditableDocumentUploader::make(document);
    const boost::weak_ptr<EditableDocumentUploader> watch = uploader;
    std::atomic<bool> stopReturned{false};
    // The clean-up path reaches stop() on the uploader's own thread, as the
    // editing manager's clean-up does through the document's shutdown.
    document->onCleanup = [&, weak = watch] {
        if (const auto self = weak.lock()) {
            self->stop();
            stopReturned = true;
        }
    };
    uploader->setCleanupRequired();
    // The owner lets go while the thread still runs: the thread keeps it.
    uploader.reset();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return watch.expired(); }, 20s));
    EXPECT_TRUE(stopReturned.load());
    EXPECT_EQ(document->cleanups.load(), 1);
    EXPECT_EQ(document->attemptCount(), 0u);
}

TEST(EditableDocumentUploader, AThrowingDocumentEndsTheThreadWithALogLine)
{
    VelmorTest::CoreLogCapture log;
    const auto document = boost::make_shared<ScriptedDocument>();
    document->throwOnUpload = true;
    const auto uploader = EditableDocumentUploader::make(document);
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil(
        [&] { return !log.matching("Unexpected exception on uploader thread for " + kUploaderDocumentPath).empty(); },
        20s));
    EXPECT_EQ(log.matching("Unexpected exception on uploader thread")[0].channel, "EditableDocumentUploader");
    // The thread has ended: a new request reaches nobody, and stop joins.
    uploader->setCleanupRequired();
    uploader->stop();
    EXPECT_EQ(document->attemptCount(), 1u);
    EXPECT_EQ(document->cleanups.load(), 0);
}

TEST(EditableDocumentUploader, ASaveAndACloseDuringAnUploadAreSentBeforeTheCleanUp)
{
    // The editor saves again and quits while the first upload runs: the
    // second save goes out before the copy is cleaned up.
    const auto document = boost::make_shared<ScriptedDocument>();
    document->uploadSucceeds = true;
    boost::weak_ptr<EditableDocumentUploader> weak;
    std::atomic<bool> once{false};
    document->duringUpload = [&] {
        if (!once.exchange(true)) {
            if (const auto uploader = weak.lock()) {
                uploader->setUploadRequired();
                uploader->setCleanupRequired();
            }
        }
    };
    const auto uploader = EditableDocumentUploader::make(document);
    weak = uploader;
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->cleanups.load() == 1; }, 20s));
    EXPECT_EQ(document->attemptsAtCleanup.load(), 2) << "the clean-up ran before the pending save was sent";
    EXPECT_EQ(document->successes.load(), 2);
    uploader->stop();
}

TEST(EditableDocumentUploader, ACloseDuringARetrysWaitWaitsForTheUploadToSucceed)
{
    const auto document = boost::make_shared<ScriptedDocument>();
    const auto uploader = EditableDocumentUploader::make(document);
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->attemptCount() >= 1; }, 20s));
    uploader->setCleanupRequired();
    // Two more failed tries, and still no clean-up.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->attemptCount() >= 3; }, 20s));
    EXPECT_EQ(document->cleanups.load(), 0) << "the clean-up cut the retry short";
    document->uploadSucceeds = true;
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->cleanups.load() == 1; }, 20s));
    EXPECT_EQ(document->successes.load(), 1);
    EXPECT_EQ(document->attemptsAtCleanup.load(), static_cast<int>(document->attemptCount()));
    uploader->stop();
}

TEST(EditableDocumentUploader, ARefusedCleanUpSendsTheCopyAndKeepsTheThread)
{
    const auto document = boost::make_shared<ScriptedDocument>();
    document->uploadSucceeds = true;
    document->cleanupSucceeds = false;
    const auto uploader = EditableDocumentUploader::make(document);
    uploader->setCleanupRequired();
    // Refused: the copy is sent and the clean-up tried once more, then no more.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->cleanups.load() == 2; }, 20s));
    EXPECT_EQ(document->successes.load(), 1);
    EXPECT_EQ(document->attemptsAtCleanup.load(), 1);
    // Still there for the next save and the next close.
    uploader->setUploadRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->successes.load() == 2; }, 20s));
    EXPECT_EQ(document->cleanups.load(), 2);
    document->cleanupSucceeds = true;
    uploader->setCleanupRequired();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return document->cleanups.load() == 3; }, 20s));
    uploader->stop();
}

TEST(FileWatcher, ForwardsNoticesWhileTheDocumentLivesAndNothingAfter)
{
    // Counted outside the document, so what reaches it after it is gone
    // would show.
    struct Counts {
        std::atomic<int> changed{0};
        std::atomic<int> closed{0};
    };
    class CountingDocument : public VelmorTest::InertEditableDocument {
    public:
        explicit CountingDocument(const boost::shared_ptr<Counts>& counts) : counts_(counts) {}
        void notifyDocumentChanged() override { ++counts_->changed; }
        void notifyDocumentClosed() override { ++counts_->closed; }

    private:
        const boost::shared_ptr<Counts> counts_;
    };
    const auto counts = boost::make_shared<Counts>();
    auto document = boost::make_shared<CountingDocument>(counts);
    RecordingWatcher watcher(document);
    watcher.notifyDocumentChanged();
    watcher.notifyDocumentClosed();
    watcher.notifyDocumentChanged();
    EXPECT_EQ(counts->changed.load(), 2);
    EXPECT_EQ(counts->closed.load(), 1);

    const boost::weak_ptr<CountingDocument> gone = document;
    document.reset();
    watcher.notifyDocumentChanged();
    watcher.notifyDocumentClosed();
    EXPECT_EQ(counts->changed.load(), 2) << "a change notice reached a document that was let go";
    EXPECT_EQ(counts->closed.load(), 1) << "a close notice reached a document that was let go";
    // The watcher alone does not keep its document.
    EXPECT_TRUE(gone.expired());
}
