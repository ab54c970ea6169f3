// The library manager's Choose page logged in to the loopback device-API
// server: the fetch in either form, the choices and their size, Apply
// online and offline, Discard, a failed fetch, no data store, and a fetch
// started elsewhere while the page copies its rows.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/DeviceLibraryListModel.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryChooserViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/LibraryLoopbackTestSupport.h"

#include "Keldar/Data/DeviceLibrary.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

using VelmorTest::BrowseModel;
using VelmorTest::DeviceLibrariesModel;
using VelmorTest::pumpQtUntil;

// Drives a real LibraryChooserViewController against the loopback server and checks both what the
// page displays and which requests left it. A test logs in, calls showChooser, which returns once
// the page's first fetch has been answered, and then acts through the model's check-state role or
// the page's buttons. Results arrive through queues, so the tests pump the Qt loop until an event
// counter or one of the page's flags moves. The counters and the server's request log add up over
// a whole test, so a starting value is noted before most actions.
class LibraryChooserLoopbackTest : public VelmorTest::LibraryLoopbackTest {
protected:
    void TearDown() override
    {
        // A test that made no page, or has already destroyed it, leaves the pointer null.
        if (chooser) {
            chooser->willBeHidden();
        }
        chooser.reset();
        // Runs after the page is gone but while the fixture's counters still exist, so deliveries
        // already queued have something to land on.
        settle();
    }

    // Makes the page and shows it; waits for the first fetch's answer.
    void showChooser()
    {
        chooser = std::make_unique<LibraryChooserViewController>();
        chooser->view()->resize(520, 420);
        chooser->view()->show();
        // Read before hasBeenShown() starts the fetch; an answer that came before the reading
        // would not count as new, and the wait would run out.
        const int before = events.fetches;
        chooser->hasBeenShown();
        // The counter belongs to a separate subscriber, so it can move before the page has taken
        // the answer in; the page's own flag closes that gap.
        ASSERT_TRUE(pumpQtUntil([&] { return events.fetches > before && !chooser->requestMadeButNoResponseYet(); },
                                30s));
    }

    // Looks the row up afresh on each call, because a QModelIndex does not outlast a reload of the
    // rows.
    QModelIndex rowNamed(const std::string& name) const
    {
        return VelmorTest::waitForRowTitled(*chooser->model(), {}, name, false);
    }

    // Returns what setData returns: false means the model refused the change.
    bool check(const std::string& name, bool on)
    {
        return chooser->model()->setData(rowNamed(name), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    // An invalid index yields an empty variant, which reads as 0, that is Qt::Unchecked.
    bool checked(const std::string& name) const
    {
        return rowNamed(name).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }

    // Uses isHidden(), the label's own state, so the answer does not depend on the window being on
    // screen. A hidden label reads as an empty string.
    std::string errorText() const
    {
        return chooser->errorLabel()->isHidden() ? std::string() : chooser->errorLabel()->text().toStdString();
    }
    bool spinning() const { return !chooser->spinner()->isHidden(); }

    DeviceLibrariesPtr coreLibraries() const { return store->getDeviceLibraries(); }

    std::unique_ptr<LibraryChooserViewController> chooser;
};

TEST_F(LibraryChooserLoopbackTest, ShowingFetchesInTheFormThePolicyAsksFor)
{
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced management" : "device form");
        if (advanced) {
            // "Policies" is not among the device libraries of SetUp, so the row's title tells
            // which of the two lists the page took.
            browse.setListing("LibrariesAll", {BrowseModel::library(41, "Policies")});
            closeStore();
            stopSession();
        }
        ASSERT_NO_FATAL_FAILURE(logIn(advanced));
        // Counted after the login, so that requests sent while logging in stay out. Without
        // advanced management the device count grows by 1 and the browse count by 0; with it, the
        // other way round.
        const auto deviceFetches = deviceFetchesSent();
        const auto browseFetches = browseFetchesSent();
        ASSERT_NO_FATAL_FAILURE(showChooser());
        EXPECT_EQ(deviceFetchesSent(), deviceFetches + (advanced ? 0 : 1));
        EXPECT_EQ(browseFetchesSent(), browseFetches + (advanced ? 1 : 0));
        EXPECT_TRUE(rowNamed(advanced ? "Policies" : "Board").isValid());
        EXPECT_FALSE(spinning());
        EXPECT_EQ(errorText(), "");
        // The page goes before the next pass closes the store and stops the session under it.
        chooser->willBeHidden();
        chooser.reset();
    }
}

TEST_F(LibraryChooserLoopbackTest, CheckingShowsTheSelectedSizeAndApplySendsTheChoices)
{
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());
    EXPECT_FALSE(chooser->applyButton()->isEnabled());
    EXPECT_FALSE(chooser->discardButton()->isEnabled());
    // A library shared with nobody shows the not-shared picture.
    EXPECT_FALSE(rowNamed("Board").data(DeviceLibraryListModel::SharedIndicatorRole).value<QImage>().isNull());

    ASSERT_TRUE(check("Board", true));
    ASSERT_TRUE(check("Contracts", true));
    // Board has 3145728 bytes and Contracts an unknown size, which adds nothing; the sum stays
    // 3145728, and 3145728 / 1048576 gives the label's 3.0 MB.
    EXPECT_EQ(chooser->getSizeInBytesForSelectedLibraries(), kThreeMegabytes);
    EXPECT_EQ(chooser->sizeLabel()->text().toStdString(), Pontrel::localized("osx.libraries.selected") + " 3.0 MB");
    EXPECT_TRUE(chooser->applyButton()->isEnabled());
    EXPECT_TRUE(chooser->discardButton()->isEnabled());
    EXPECT_TRUE(chooser->changesPending());
    // The choice is the core's own row's.
    EXPECT_TRUE(coreLibraries()->getDeviceLibrary(1)->isOnDevice());

    const int saves = events.saves;
    chooser->applyButton()->click();
    ASSERT_TRUE(pumpQtUntil([&] { return events.saves > saves; }, 30s));
    const auto sent = requestsTo("POST", DeviceLibrariesModel::UpdateLibrariesPath);
    ASSERT_EQ(sent.size(), 1u);
    // The body is an array with one object per library. Collecting the ids in a set makes their
    // order irrelevant; Minutes, id 3, must not be among them.
    std::set<std::string> onDevice;
    for (const auto& object : nlohmann::json::parse(sent.front().body)) {
        if (object.at("onDevice").get<bool>()) {
            onDevice.insert(object.at("id").get<std::string>());
        }
    }
    EXPECT_EQ(onDevice, (std::set<std::string>{"1", "2"}));
    // The save asks for the list again; the page shows it saved.
    ASSERT_TRUE(pumpQtUntil([&] { return !chooser->changesPending() && !chooser->applyButton()->isEnabled(); }, 30s));
}

TEST_F(LibraryChooserLoopbackTest, ASaveTheServerRefusesShowsTheAlertAndKeepsTheChoicesPending)
{
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());
    ASSERT_TRUE(check("Minutes", true));
    // Scripted for the update path alone, so the fetches before and after the save are answered as
    // usual.
    libraries.scriptStatuses(DeviceLibrariesModel::UpdateLibrariesPath, {500});

    std::string title;
    std::string message;
    // Armed before the click, since an open box runs its own loop and the test could not reach it
    // afterwards. The texts are copied while the box still exists.
    VelmorTest::answerModalBox(0, [&](QMessageBox& box) {
        title = box.text().toStdString();
        message = box.informativeText().toStdString();
    });
    const int saves = events.saves;
    chooser->applyButton()->click();
    // A refused save raises the save-finished event too, so the count alone says nothing of the
    // alert; a filled message shows that the box has been up.
    ASSERT_TRUE(pumpQtUntil([&] { return events.saves > saves && !message.empty(); }, 30s));
    EXPECT_EQ(title, Pontrel::localized("kvq.connection.failure"));
    EXPECT_EQ(message, Pontrel::localized("kvq.connection.failure.libraries.save"));
    EXPECT_TRUE(chooser->changesPending());
    EXPECT_TRUE(chooser->applyButton()->isEnabled());
}

TEST_F(LibraryChooserLoopbackTest, AForcedLibraryCannotBeCleared)
{
    auto forced = nlohmann::json::parse(DeviceLibrariesModel::library(5, "Handbook", 10));
    forced["onDevice"] = true;
    forced["forcedSync"] = true;
    // Replaces the three libraries of SetUp, and has to come before the page is shown, as the
    // first fetch reads it.
    libraries.setLibraries({forced.dump()});
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());

    EXPECT_FALSE(check("Handbook", false));
    EXPECT_TRUE(checked("Handbook"));
    EXPECT_FALSE(chooser->changesPending());
}

TEST_F(LibraryChooserLoopbackTest, ApplyOfflineSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());
    ASSERT_TRUE(check("Minutes", true));

    server.stopListening();
    // The session learns that the server is gone by trying to reach it, so an attempt is forced
    // and its result awaited.
    session->getMiddlewareTokenController()->tryValidateOnline();
    ASSERT_TRUE(pumpQtUntil([&] { return !session->isOnline(); }, 60s));
    // Listening again lets the server record a request sent in error; with the server still down,
    // the empty list of POSTs below would prove nothing.
    server.resumeListening();
    chooser->applyButton()->click();
    EXPECT_TRUE(VelmorTest::drainNamedQueues(30s));
    // An absence can only be watched for a while: the queues are drained first, then one more
    // second is allowed for a late event.
    EXPECT_FALSE(pumpQtUntil([&] { return events.saves > 0; }, 1s));
    EXPECT_TRUE(requestsTo("POST", DeviceLibrariesModel::UpdateLibrariesPath).empty());
    EXPECT_TRUE(chooser->changesPending());
}

TEST_F(LibraryChooserLoopbackTest, DiscardRestoresTheChoicesAndFetchesAgain)
{
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());
    ASSERT_TRUE(check("Board", true));
    ASSERT_TRUE(chooser->discardButton()->isEnabled());
    const auto fetches = requestsTo("GET", DeviceLibrariesModel::GetLibrariesPath).size();
    const int fetchEvents = events.fetches;

    chooser->discardButton()->click();
    // Checked straight after the click with no pumping: the choices are undone by the click itself
    // and not by the answer to the new fetch.
    EXPECT_FALSE(chooser->changesPending());
    ASSERT_TRUE(pumpQtUntil([&] { return events.fetches > fetchEvents && !chooser->requestMadeButNoResponseYet(); },
                            30s));
    EXPECT_EQ(deviceFetchesSent(), fetches + 1);
    EXPECT_FALSE(checked("Board"));
    EXPECT_FALSE(chooser->applyButton()->isEnabled());
    EXPECT_FALSE(chooser->discardButton()->isEnabled());
    EXPECT_EQ(chooser->getSizeInBytesForSelectedLibraries(), 0);
}

TEST_F(LibraryChooserLoopbackTest, AFailedFetchWithAnEmptyListShowsTheConnectionFailure)
{
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    libraries.scriptStatuses(DeviceLibrariesModel::GetLibrariesPath, {500});
    // Returns normally although the fetch fails, because a failed fetch also raises the finished
    // event and clears the page's waiting flag.
    ASSERT_NO_FATAL_FAILURE(showChooser());

    EXPECT_TRUE(chooser->lastRequestReturnedError());
    EXPECT_EQ(chooser->model()->rowCount(), 0);
    EXPECT_FALSE(spinning());
    EXPECT_EQ(errorText(), Pontrel::localized("kvq.connection.failure.libraries"));
}

TEST_F(LibraryChooserLoopbackTest, WithoutADataStoreTheSpinnerStopsAndTheFailureShows)
{
    // showChooser is not used here: with no login there is no store and no fetch, so its wait for
    // a fetch event would time out. The expectations follow without pumping, as the page reports
    // the failure within hasBeenShown().
    chooser = std::make_unique<LibraryChooserViewController>();
    chooser->view()->show();
    chooser->hasBeenShown();

    EXPECT_EQ(log.matching("Could not update the libraries list from the server").size(), 1u);
    EXPECT_FALSE(chooser->requestMadeButNoResponseYet());
    EXPECT_FALSE(spinning());
    EXPECT_EQ(errorText(), Pontrel::localized("kvq.connection.failure.libraries"));
    EXPECT_FALSE(chooser->applyButton()->isEnabled());
}

TEST_F(LibraryChooserLoopbackTest, AFetchStartedElsewhereWhileThePageCopiesItsRows)
{
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());
    const DeviceLibrariesPtr core = coreLibraries();
    // The titles a complete row can have; a row read half filled would show something else.
    const std::set<std::string> known{"Board", "Contracts", "Minutes"};

    // Another thread starts fetches; request threads empty and fill the list
    // while the page copies it and reads its rows.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop) {
            core->updateLibraries();
            std::this_thread::yield();
        }
    });
    // Gathered in a flag and judged after join(): a fatal assertion inside the loop would return
    // with the thread still joinable, and its destructor would end the program.
    bool rowsWhole = true;
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        // The copy may be taken while the list is emptied, so zero rows is an accepted result; the
        // rows that are there must be whole.
        chooser->model()->reload(chooser->getDeviceLibraries());
        for (int row = 0; row < chooser->model()->rowCount(); ++row) {
            const QModelIndex index = chooser->model()->index(row);
            rowsWhole = rowsWhole && known.count(index.data(Qt::DisplayRole).toString().toStdString()) == 1;
            // Read for the access alone; the value is not used.
            index.data(DeviceLibraryListModel::DescriptionRole);
        }
        chooser->updateUIfromModel();
        QApplication::processEvents();
    }
    stop = true;
    other.join();
    EXPECT_TRUE(rowsWhole);
    // Fetches may still be under way. Draining in slices of a second lets the Qt loop turn in
    // between, so work waiting for the main thread can finish.
    ASSERT_TRUE(pumpQtUntil([&] { return VelmorTest::drainNamedQueues(1s); }, 60s));
}

// The page on a private X server, as a person sees it: the rows with a
// choice made and one selected, then the failure of an empty list.
class LibraryChooserOnX11 : protected VelmorTest::XvfbFirst, public LibraryChooserLoopbackTest {
protected:
    // XvfbFirst is the first base and so is constructed first; the X server is there by the time
    // SetUp calls this.
    void makeApplication() override { VelmorTest::qtApplicationOn("xcb"); }
};

TEST_F(LibraryChooserOnX11, TheRowsWithAChoiceAndTheFailureText)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(logIn(false));
    ASSERT_NO_FATAL_FAILURE(showChooser());
    ASSERT_TRUE(VelmorTest::pumpQtUntilExposed(*chooser->view()));
    ASSERT_TRUE(check("Board", true));
    ASSERT_TRUE(check("Contracts", true));
    // Minutes is selected but not checked, so the picture shows selection and choice apart.
    chooser->myLibraries()->setCurrentIndex(rowNamed("Minutes"));
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*chooser->view(), "LibraryChooserPage").empty());

    // The fetch that Discard starts ends first, so the next one is refused.
    int before = events.fetches;
    chooser->discardButton()->click();
    ASSERT_TRUE(pumpQtUntil([&] { return events.fetches > before && !chooser->requestMadeButNoResponseYet(); }, 30s));
    libraries.scriptStatuses(DeviceLibrariesModel::GetLibrariesPath, {500});
    before = events.fetches;
    chooser->refreshFromServer();
    ASSERT_TRUE(pumpQtUntil([&] { return events.fetches > before && !chooser->requestMadeButNoResponseYet(); }, 30s));
    ASSERT_EQ(errorText(), Pontrel::localized("kvq.connection.failure.libraries"));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_FALSE(VelmorTest::grabTestPng(*chooser->view(), "LibraryChooserPageFailure").empty());
}

} // namespace
