// The engine's button states and their confirmation, shown through the
// real alert manager on the offscreen application with the main loop
// turned by the test, and the user interface's localised texts.

#include "Pontrel/ModelExtensions/Forms/ButtonStates.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Util/BaseError.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Halvik::JsonArray;
using Halvik::JsonObject;
using Halvik::JsonValue;
using Pontrel::FormEngineButtonState;
using Pontrel::IConfirmationDialogDetails;

namespace {

// Every test of this fixture chooses the shipped resources first and loads the interop layer after
// that.
class ButtonStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
    }
};

// What the box showed and how the promise of show() settled, as its plain
// continuations saw it.
struct Shown {
    std::vector<std::string> buttons;
    std::string title;
    std::string message;
};

// Shared by the test and the promise's continuation, so it outlives whichever ends first. The
// mutex guards the plain fields; done is atomic, so the test can poll it without taking the lock.
struct Settled {
    std::mutex mutex;
    std::optional<bool> value;
    std::optional<std::string> errorMessage;
    bool onMain = false;
    bool alertClosed = false;
    std::atomic<bool> done{false};
};

// Records how the promise settled. If the promise is already gone when the continuation runs, done
// is still set but value and errorMessage stay empty, which fails the expectations instead of
// hanging the test.
void follow(const Halvik::PromisePtr<bool>& promise, const std::shared_ptr<Settled>& settled)
{
    // The promise keeps its continuation, so a strong pointer in there could keep the promise
    // alive through itself.
    std::weak_ptr<Halvik::Promise<bool>> weak = promise;
    promise->always([weak, settled] {
        const auto self = weak.lock();
        std::lock_guard<std::mutex> lock(settled->mutex);
        settled->onMain = Halvik::MainRunLoop::isMainThread();
        // Read inside the continuation, so it shows that the alert had gone before the promise
        // settled, not merely some time later.
        settled->alertClosed = Pontrel::AlertManager::instance()->currentAlert == nullptr;
        if (self && self->fulfilled()) {
            settled->value = self->value();
        } else if (self && self->rejected()) {
            try {
                // Rethrowing is how the stored exception's type is found. The bracketed texts
                // stand for an error without a message or of another type, so that a mismatch is
                // readable in the test's output.
                std::rethrow_exception(self->error());
            } catch (const Halvik::BaseError& base) {
                settled->errorMessage = base.Message().value_or("(no message)");
            } catch (...) {
                settled->errorMessage = "(not a base error)";
            }
        }
        // Set last, so a test that sees it true finds the other fields written.
        settled->done = true;
    });
}

// Must run while the box is open, hence from the callback of answerModalBox. The box's main text
// is the confirmation's title, and its informative text is the message.
Shown readShown(QMessageBox& box)
{
    Shown shown;
    for (auto* button : box.buttons()) {
        shown.buttons.push_back(button->text().toStdString());
    }
    shown.title = box.text().toStdString();
    shown.message = box.informativeText().toStdString();
    return shown;
}

} // namespace

TEST_F(ButtonStatesTest, AGroupKeepsItsObjectButtonsAndEachButtonReadsItsFieldsOrTheirDefaults)
{
    // Three elements give two states, because the text "x" is skipped. The first button's
    // "confirmation" is a text and so gives no dialog; the second has every field the test reads
    // set to something other than its default.
    const Pontrel::ButtonStates group(JsonObject{
        {"states", JsonArray{JsonObject{{"id", "approve"}, {"confirmation", "yes"}}, "x",
                             JsonObject{{"id", "reject"}, {"visible", true}, {"readonly", true},
                                        {"formMustBeValid", true}, {"text", "Reject"}, {"style", "danger"},
                                        {"confirmation", JsonObject{{"title", "Sure?"}}}}}}});
    const auto states = group.getStates();
    ASSERT_EQ(states.size(), 2u);
    const auto& approve = *states[0];
    EXPECT_EQ(approve.id(), "approve");
    // The input has no separate action id, so the button's id is expected in its place.
    EXPECT_EQ(approve.actionId(), "approve");
    EXPECT_FALSE(approve.visible());
    EXPECT_FALSE(approve.readonly());
    EXPECT_FALSE(approve.formMustBeValid());
    EXPECT_FALSE(approve.text());
    EXPECT_FALSE(approve.style());
    EXPECT_EQ(approve.confirmation(), nullptr);
    const auto& reject = *states[1];
    EXPECT_EQ(std::make_tuple(reject.visible(), reject.readonly(), reject.formMustBeValid()),
              std::make_tuple(true, true, true));
    EXPECT_EQ(reject.text(), "Reject");
    EXPECT_EQ(reject.style(), "danger");
    ASSERT_NE(reject.confirmation(), nullptr);
    EXPECT_EQ(reject.confirmation()->title(), "Sure?");
    // Both wrappers live until the end of the statement, so differing pointers do prove two
    // objects; an address could otherwise be reused.
    EXPECT_NE(reject.confirmation(), reject.confirmation()) << "a new wrapper on every read";

    // Feeds each field values of the wrong kind, which must read like missing ones. For the first
    // value the booleans get "text" while the text fields get 7, as "text" would be valid there;
    // the array and the object are wrong for both kinds.
    for (const JsonValue& wrong : {JsonValue("text"), JsonValue(JsonArray{true}), JsonValue(JsonObject{{"a", true}})}) {
        SCOPED_TRACE(wrong.dump());
        // A text where a boolean belongs, a number where a text belongs,
        // and arrays and objects in both.
        const JsonValue notText = wrong.is_string() ? JsonValue(7) : wrong;
        const FormEngineButtonState button(JsonObject{{"id", notText}, {"visible", wrong}, {"text", notText},
                                                      {"readonly", wrong}, {"formMustBeValid", wrong},
                                                      {"style", notText}, {"confirmation", JsonArray{wrong}}});
        EXPECT_FALSE(button.id());
        EXPECT_FALSE(button.actionId());
        EXPECT_FALSE(button.visible() || button.readonly() || button.formMustBeValid());
        EXPECT_FALSE(button.text() || button.style());
        EXPECT_EQ(button.confirmation(), nullptr);
    }
    // A "states" that is null, a text or an object gives an empty list, not an error.
    for (const JsonValue& states : {JsonValue(nullptr), JsonValue("states"), JsonValue(JsonObject{{"a", JsonObject()}})}) {
        EXPECT_TRUE(Pontrel::ButtonStates(JsonObject{{"states", states}}).getStates().empty()) << states.dump();
    }
    EXPECT_TRUE(Pontrel::ButtonStates().getStates().empty());
}

// The button's position decides the outcome: 1 fulfils the promise with true, while 0 rejects it
// with "Action was cancelled" and does not fulfil it with false. Each click is tried with show()
// called on the main thread and on a worker, and both must settle on the main thread.
TEST_F(ButtonStatesTest, AConfirmationShowsCancelThenProceedAndSettlesOnTheMainThreadAfterTheAlertClosed)
{
    const IConfirmationDialogDetails details(
        JsonObject{{"title", "Remove entry?"}, {"cancelButton", "Keep"}, {"proceedButton", "Remove"}});
    struct Row {
        int click;
        bool fromWorker;
        std::optional<bool> value;
        std::optional<std::string> error;
    };
    for (const Row& row : {Row{1, false, true, std::nullopt}, Row{0, false, std::nullopt, "Action was cancelled"},
                           Row{1, true, true, std::nullopt}, Row{0, true, std::nullopt, "Action was cancelled"}}) {
        SCOPED_TRACE(std::to_string(row.click) + (row.fromWorker ? " from a worker" : " on main"));
        VelmorTest::qtApplication();
        Shown shown;
        // Arranged before show(), since a modal box opened on this thread could hold it until a
        // button is clicked.
        VelmorTest::answerModalBox(row.click, [&](QMessageBox& box) { shown = readShown(box); });
        auto settled = std::make_shared<Settled>();
        if (row.fromWorker) {
            std::thread worker([&] { follow(details.show(), settled); });
            // The main loop does not turn during the join, so this passes only if show() returns
            // on the worker without waiting for the box; the box is answered in the pumping below.
            worker.join();
        } else {
            follow(details.show(), settled);
        }
        ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return settled->done.load(); }));
        // The continuation sets done while it still holds the mutex, so taking it here waits until
        // the continuation has let go.
        std::lock_guard<std::mutex> lock(settled->mutex);
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Keep", "Remove"}));
        EXPECT_EQ(shown.title, "Remove entry?");
        EXPECT_EQ(shown.message, "");
        EXPECT_EQ(settled->value, row.value);
        EXPECT_EQ(settled->errorMessage, row.error);
        EXPECT_TRUE(settled->onMain);
        EXPECT_TRUE(settled->alertClosed);
    }
}

// A title and a cancel text of the wrong kind, and a proceed text that is missing, must all give
// the default texts.
TEST_F(ButtonStatesTest, AConfirmationWithoutTextsUsesTheDefaults)
{
    VelmorTest::qtApplication();
    Shown shown;
    VelmorTest::answerModalBox(1, [&](QMessageBox& box) { shown = readShown(box); });
    auto settled = std::make_shared<Settled>();
    // The details are a temporary that is gone after this statement, so whatever part of the
    // dialog is still to run must not depend on them.
    follow(IConfirmationDialogDetails(JsonObject{{"title", 3}, {"cancelButton", JsonArray()}}).show(), settled);
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return settled->done.load(); }));
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Cancel", "OK"}));
    EXPECT_EQ(shown.title, "Are you sure?");
    EXPECT_EQ(shown.message, "");
    EXPECT_EQ(settled->value, true);
}

// The strings tables are read at the first lookup of the process, so this
// test names its scratch folder before anything looks a text up.
TEST(LocalizedTest, TextsComeFromTheUsersLanguageThenEnglishElseTheKey)
{
    VelmorTest::TempDir resources;
    boost::filesystem::create_directories(resources / "Strings");
    VelmorTest::writeFile(resources / "Strings" / "en.json",
                          R"({"forms.library.manage": "Manage the libraries", "forms.library.add": "Add a library"})");
    // French has only one of the two keys, so the other shows the fall back to English. The
    // language set below is "fr_CA", for which there is no table of its own, so the French text
    // also shows that "fr" is used for it.
    VelmorTest::writeFile(resources / "Strings" / "fr.json", R"({"forms.library.manage": "Gérer les bibliothèques"})");
    ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
    ::setenv("LANGUAGE", "fr_CA", 1);
    Pontrel::InteropInit::load();

    struct Row {
        std::string key;
        std::string text;
    };
    // The rows go through the lookup in order: found in French, found only in English, and found
    // in neither, which gives the key itself. An empty key therefore gives an empty text.
    for (const Row& row : {Row{"forms.library.manage", "Gérer les bibliothèques"},
                           Row{"forms.library.add", "Add a library"},
                           Row{"forms.no.such.key", "forms.no.such.key"}, Row{"", ""}}) {
        EXPECT_EQ(Pontrel::localized(row.key), row.text) << row.key;
        EXPECT_EQ(Pontrel::NSLocalizedString(row.key), row.text) << row.key;
    }
    // Chooses the shipped resources again before the scratch folder's object goes out of scope.
    VelmorTest::useShippedResources();
}
