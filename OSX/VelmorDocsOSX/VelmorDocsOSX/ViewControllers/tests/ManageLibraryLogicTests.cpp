// The library editor page's logic over a recording view, a scripted model,
// scripted services and a clock the tests move.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"

#include "Pontrel/ModelExtensions/DeviceLibraryProperties.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Sync.h"
#include "Pontrel/helpers/NodeIdentity.h"

#include "Halvik/Util/Formatter.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <deque>
#include <map>

namespace {

using Pontrel::localized;
using Clock = std::chrono::steady_clock;
using Page = ManageLibraryViewController;

// Sets only the id and the name. The share tests compare the id, while the completion tests
// compare the name.
std::shared_ptr<Pontrel::UserOrGroup> directoryUser(std::int64_t id, const std::string& name)
{
    auto entry = Pontrel::UserOrGroup::make();
    entry->setId(id);
    entry->setName(name);
    return entry;
}

// The row goes through JSON text because it is built from a JsonWrapper. browseNode() later reads
// the id back from the row to find the stored values, so a row that gets selected needs an entry
// in ModelLog::stored.
std::shared_ptr<Pontrel::DeviceLibrary> deviceRow(std::int64_t id, const std::string& name)
{
    return Pontrel::DeviceLibrary::make(Pontrel::JsonWrapper::make(nlohmann::json{{"id", id}, {"name", name}}.dump()));
}

// Setters store into plain fields and getters read the same fields, so a test plays the user by
// writing a field and checks the page by reading it. No setter calls back into the page: after
// changing a field, the test itself has to send the notice, such as textChanged() or
// selectionChanged().
struct FakeView : ManageLibraryView {
    bool applyCancelEnabled = false;
    bool sync = false, allow = false, force = false;
    std::string name, description, owner, allowExplanation, forceExplanation;
    // Starts as an empty list, not as nullopt, so a save in a test that never touches the tokens
    // sees a field with no shares.
    std::optional<std::vector<ShareToken>> tokens = std::vector<ShareToken>{};
    std::vector<std::shared_ptr<Pontrel::NodeItem>> contents;
    std::vector<int> selectedContents;
    bool detail = false, noPermission = false;
    // Unset until the page first decides, which keeps "never told" apart from "told to disable".
    std::optional<bool> deleteSegment;
    std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> rows;
    // Written from both sides: by the page when it selects or restores a row, and by tests to
    // imitate the table moving its highlight before the notice arrives.
    std::optional<std::int64_t> selectedRow;
    bool observing = false;
    bool spinner = false;
    int endEditingCalls = 0;
    bool createSheetOpen = false, saveProgressOpen = false;
    std::string createPrompt, createName;
    int chooserRuns = 0;

    void setApplyCancelEnabled(bool enabled) override { applyCancelEnabled = enabled; }
    void setSyncChecked(bool on) override { sync = on; }
    bool syncChecked() override { return sync; }
    void setNameText(const std::string& text) override { name = text; }
    std::string nameText() override { return name; }
    void setDescriptionText(const std::string& text) override { description = text; }
    std::string descriptionText() override { return description; }
    void setOwnerText(const std::string& text) override { owner = text; }
    void setAllowControlChecked(bool on) override { allow = on; }
    bool allowControlChecked() override { return allow; }
    void setForceDownloadChecked(bool on) override { force = on; }
    bool forceDownloadChecked() override { return force; }
    void setAllowControlExplanation(const std::string& text) override { allowExplanation = text; }
    void setForceDownloadExplanation(const std::string& text) override { forceExplanation = text; }
    void setShareTokens(const std::vector<ShareToken>& t) override { tokens = t; }
    std::optional<std::vector<ShareToken>> shareTokens() override { return tokens; }
    void setContents(const std::vector<std::shared_ptr<Pontrel::NodeItem>>& items) override { contents = items; }
    std::vector<int> selectedContentsRows() override { return selectedContents; }
    void setDetailVisible(bool visible) override { detail = visible; }
    bool detailVisible() override { return detail; }
    void selectFirstDetailTab() override {}
    void setNoPermissionVisible(bool visible) override { noPermission = visible; }
    void setDeleteSegmentEnabled(bool enabled) override { deleteSegment = enabled; }
    void setLibraryRows(const std::vector<std::shared_ptr<Pontrel::DeviceLibrary>>& r) override { rows = r; }
    void setSelectedRow(std::optional<std::int64_t> r) override { selectedRow = r; }
    void setObservingSelection(bool on) override { observing = on; }
    void setLoadingSpinner(bool running) override { spinner = running; }
    void endEditing() override { ++endEditingCalls; }
    // The proposed name lands in the field that createSheetName() returns, so pressing OK without
    // touching createName accepts the proposal.
    void showCreateSheet(const std::string& prompt, const std::string& n) override
    {
        createSheetOpen = true;
        createPrompt = prompt;
        createName = n;
    }
    std::string createSheetName() override { return createName; }
    void closeCreateSheet() override { createSheetOpen = false; }
    void showSaveProgress() override { saveProgressOpen = true; }
    void closeSaveProgress() override { saveProgressOpen = false; }
    void runContentsChooser() override { ++chooserRuns; }
};

// What every model of one test wrote, by library id (0 for a new library).
struct ModelLog {
    // Both the source for editModel() and the target of saveLibrary(), so a saved edit is what the
    // page loads when that library is selected again.
    std::map<std::int64_t, ManageLibraryValues> stored;
    // Holds the last list handed over; a further call replaces it rather than adding to it.
    std::vector<std::int64_t> shareIds;
    // Indexes in the order of the calls. The contents list itself is not shortened, so the order
    // can be checked on its own.
    std::vector<int> removed;
    std::vector<std::string> added;
    int saves = 0, deletes = 0;
    std::string savedName;
    std::map<std::string, ManageLibraryUserMatches> users;
    std::vector<std::shared_ptr<Pontrel::NodeItem>> contents;
};

// Works on its own copy of the values: edits stay in values_ and reach the shared log at
// saveLibrary(). The page gets a new model for a selection, while the log outlives them all and
// keeps what they wrote.
struct FakeModel : ManageLibraryModel {
    FakeModel(ModelLog& log, ManageLibraryValues values) : log(log), values_(std::move(values)) {}
    ModelLog& log;
    ManageLibraryValues values_;
    bool hasLibrary() const override { return true; }
    ManageLibraryValues values() const override { return values_; }
    // Copies just the fields a user can edit. The id, the owner data and the shares stay as
    // loaded; the id matters most, because saveLibrary() uses it as the key.
    void setEditableValues(const ManageLibraryValues& v) override
    {
        values_.name = v.name;
        values_.description = v.description;
        values_.onDevice = v.onDevice;
        values_.allowNonOwnerToManage = v.allowNonOwnerToManage;
        values_.forcedSync = v.forcedSync;
    }
    void setName(const std::string& name) override { values_.name = name; }
    void setShareIds(const std::vector<std::int64_t>& ids) override { log.shareIds = ids; }
    std::vector<std::shared_ptr<Pontrel::NodeItem>> contents() override { return log.contents; }
    void addContentsNode(const std::shared_ptr<Pontrel::NodeItem>& item) override
    {
        log.added.push_back(item->title());
    }
    void addContentsNode(const std::shared_ptr<Pontrel::Node>& node) override { log.added.push_back(node->getTitle()); }
    void removeContentsAt(int index) override { log.removed.push_back(index); }
    // Records the save at once but reports no outcome. The test decides that by calling
    // saveLibrarySuccess() or saveLibraryFailure() on the page, which leaves room to check the
    // state in between.
    void saveLibrary() override
    {
        ++log.saves;
        log.savedName = values_.name;
        log.stored[values_.id] = values_;
    }
    void deleteLibrary() override { ++log.deletes; }
    // A text with no scripted entry gives an empty set of matches, not nullopt.
    std::optional<ManageLibraryUserMatches> filteredUsers(const std::string& text) override
    {
        const auto found = log.users.find(text);
        return found == log.users.end() ? ManageLibraryUserMatches{} : found->second;
    }
};

// Stands in for the server and the data store. Nothing here answers by itself: refreshes are
// counted, callbacks are kept and time stands still until the test acts.
struct FakeServices : ManageLibraryServices {
    explicit FakeServices(ModelLog& log) : log(log) {}
    ModelLog& log;
    bool server = true;
    std::optional<bool> deletes = true;
    bool refreshStarts = true;
    int refreshes = 0;
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> rows;
    // Keyed by pointer, so editModel() finds the library for exactly the node browseNode()
    // returned. Holding the nodes here also keeps their addresses from being reused by later ones.
    std::map<std::shared_ptr<Pontrel::Node>, std::int64_t> nodes;
    bool subscribed = false;
    // Callbacks waiting for a user search to finish; the test runs them by hand.
    std::vector<std::function<void()>> usersUpdated;
    // Starts an hour past a default time point and moves only when a test adds to it, so intervals
    // between prompts and selection notices are exact.
    Clock::time_point clock = Clock::time_point() + std::chrono::hours(1);

    bool hasServer() override { return server; }
    // Without a server the answer is unknown, whatever deletes holds.
    std::optional<bool> serverDeletesLibraries() override { return server ? deletes : std::nullopt; }
    // Says only whether the refresh could begin. Its end is played by the test through
    // dataFetchFinished().
    bool startLibraryRefresh() override
    {
        ++refreshes;
        return refreshStarts;
    }
    std::vector<std::shared_ptr<Pontrel::DeviceLibrary>> libraryRows() override { return rows; }
    bool hasDataStore() override { return true; }
    std::shared_ptr<Pontrel::Node> browseNode(const Pontrel::DeviceLibrary& library) override
    {
        auto node = Pontrel::Node::make(Pontrel::NodeID::makeChannelNodeID(Pontrel::iden(library)), "", "");
        nodes[node] = Pontrel::iden(library);
        return node;
    }
    // Both lookups use at(), which throws for a node that did not come from browseNode() or an id
    // without stored values. A test that adds a row must therefore add its values too, as the
    // create test does for 14.
    std::unique_ptr<ManageLibraryModel> editModel(const std::shared_ptr<Pontrel::Node>& node) override
    {
        if (!server) {
            return nullptr;
        }
        const std::int64_t id = nodes.at(node);
        return std::make_unique<FakeModel>(log, log.stored.at(id));
    }
    // The id keeps its default, and the creator may edit and owns the library.
    std::unique_ptr<ManageLibraryModel> createModel() override
    {
        if (!server) {
            return nullptr;
        }
        ManageLibraryValues created;
        created.canEdit = true;
        created.isOwner = true;
        return std::make_unique<FakeModel>(log, created);
    }
    // The handlers are dropped; tests call the page's event methods directly.
    void subscribe(const ManageLibraryEventHandlers&) override { subscribed = true; }
    void unsubscribe() override { subscribed = false; }
    void whenUsersUpdated(std::function<void()> callback) override { usersUpdated.push_back(std::move(callback)); }
    void logError(const std::string& message) override { errors.push_back(message); }
    Clock::time_point now() override { return clock; }
};

struct FakeAlerts : ManageLibraryAlerts {
    std::vector<ManageLibraryAlert> shown;
    std::deque<int> answers;
    int connectionFailures = 0;
    // Answers are used up in order, one for each alert. With none queued the result is 1000, which
    // the delete test uses to confirm, so a test that wants a refusal has to queue one.
    int runModal(const ManageLibraryAlert& alert) override
    {
        shown.push_back(alert);
        if (answers.empty()) {
            return 1000;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showConnectionFailure() override { ++connectionFailures; }
};

struct RecordingDelegate : ManageLibraryViewControllerDelegate {
    int calls = 0;
    void isNowOkayToClose(ManageLibraryViewController*) override { ++calls; }
};

// With owner false the library can still be edited, which separates the right to edit from the
// ownership that deleting needs.
ManageLibraryValues libraryValues(std::int64_t id, const std::string& name, bool owner = true)
{
    ManageLibraryValues values;
    values.id = id;
    values.name = name;
    values.description = name + " papers";
    values.ownerText = "Dana";
    values.canEdit = true;
    values.isOwner = owner;
    return values;
}

class ManageLibraryLogic : public ::testing::Test {
protected:
    ManageLibraryLogic()
    {
        // The program's own strings table, so that formats are filled.
        ::setenv("VELMOR_RESOURCE_DIR",
                 (VelmorTest::sourceDir() + "/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources").c_str(), 0);
        Pontrel::InteropInit::load();
        log.stored[11] = libraryValues(11, "Legal");
        log.stored[12] = libraryValues(12, "Finance");
        log.stored[13] = libraryValues(13, "Board");
        // Row indexes and ids differ: rows 0, 1 and 2 are libraries 11, 12 and 13. Selections
        // speak in rows, save results in ids.
        services.rows = {deviceRow(11, "Legal"), deviceRow(12, "Finance"), deviceRow(13, "Board")};
    }

    // Shown, the list loaded, the first library in the editor.
    void showLoaded()
    {
        // The first call starts the refresh and the second plays its end; false means the fetch
        // had no error.
        page.hasBeenShown();
        page.dataFetchFinished(false);
        // A failed ASSERT returns from this helper only, and the calling test would go on.
        ASSERT_EQ(page.currentlySelected(), 0);
        ASSERT_TRUE(page.hasModel());
    }

    // Plays typing: the field changes first, then the page is told. Setting view.name alone would
    // not mark the library as edited.
    void edit(const std::string& name)
    {
        view.name = name;
        page.textChanged();
    }

    // The order matters: services refers to log, and page refers to view, services and alerts, so
    // page comes last and is destroyed first.
    FakeView view;
    ModelLog log;
    FakeServices services{log};
    FakeAlerts alerts;
    Page page{view, services, alerts};
};

// The limits count UTF-16 units, not bytes or characters. 254 units pass as a name and 255 fail;
// for the description 3999 pass and 5000 fail.
TEST_F(ManageLibraryLogic, ValidationRulesByUtf16LengthAndSpaceSeparators)
{
    // The two repeated characters tell the ways of counting apart. 130 astral characters are 260
    // UTF-16 units and fail, though 130 characters would fit. 130 e-acutes are 260 bytes in UTF-8
    // but 130 units, and pass.
    const std::string emSpace = "\u2003", noBreak = "\u00a0", astral = "\U0001F600", eAcute = "\u00e9";
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    };
    // A null failure means the case must pass. A name of blanks counts as missing, and a tab is a
    // blank here, but a lone line break is accepted as a name.
    const struct {
        const char* what;
        std::string name;
        std::string description;
        const char* failure;
    } cases[] = {
        {"300 letters", std::string(300, 'a'), "", "osx.library.NameTooLong"},
        {"254 units", std::string(254, 'a'), "", nullptr},
        {"255 units", std::string(255, 'a'), "", "osx.library.NameTooLong"},
        {"130 astral characters", repeat(astral, 130), "", "osx.library.NameTooLong"},
        {"130 e-acute", repeat(eAcute, 130), "", nullptr},
        {"no-break and em space", noBreak + emSpace, "", "osx.library.NameMissing"},
        {"tab and space", "\t ", "", "osx.library.NameMissing"},
        {"empty", "", "", "osx.library.NameMissing"},
        {"one line break", "\n", "", nullptr},
        {"5000 units of description", "Legal", std::string(5000, 'd'), "osx.library.DescriptionTooLong"},
        {"3999 units of description", "Legal", std::string(3999, 'd'), nullptr},
    };
    showLoaded();
    for (const auto& c : cases) {
        // No notice is sent: validate() reads the fields as they stand when it is called.
        view.name = c.name;
        view.description = c.description;
        const auto failure = page.validate();
        if (c.failure) {
            EXPECT_EQ(failure, std::optional<std::string>(localized(c.failure))) << c.what;
        } else {
            EXPECT_EQ(failure, std::nullopt) << c.what;
        }
    }
}

// Validation has to come before any value is copied to the model; otherwise the refused name would
// already be in the model and a later Cancel could not bring "Legal" back.
TEST_F(ManageLibraryLogic, AFailedValidationShowsTheAlertAndChangesNeitherModelNorControls)
{
    showLoaded();
    edit(std::string(300, 'a'));
    view.description = "changed";
    EXPECT_FALSE(page.attemptToSaveLibrary());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, localized("osx.library.NameTooLong"));
    EXPECT_EQ(alerts.shown[0].informative, localized("osx.library.ValidationErrorDescription"));
    EXPECT_EQ(alerts.shown[0].style, ManageLibraryAlert::Style::warning);
    EXPECT_EQ(log.saves, 0);
    EXPECT_EQ(page.model()->values().name, "Legal");
    EXPECT_EQ(view.name, std::string(300, 'a'));
    EXPECT_EQ(view.description, "changed");
    EXPECT_FALSE(view.saveProgressOpen);
}

// Tokens are either directory users or plain typed text, and only users can become share ids.
TEST_F(ManageLibraryLogic, ShareIdsAreTheDistinctUsersOfTheTokensInFirstPlaceOrder)
{
    showLoaded();
    // Matches come as groups of users plus a flag, here false, that says whether the server's
    // search is still running.
    log.users["Ro"] = {{{directoryUser(7, "Robin"), directoryUser(8, "Rowan")}}, false};
    log.users["Robin"] = {{{directoryUser(7, "Robin")}}, false};
    log.users[""] = {{{directoryUser(7, "Robin"), directoryUser(8, "Rowan")}, {directoryUser(9, "Sam")}}, false};
    log.users["Nobody"] = {{}, false};

    // Two matches leave nothing preselected, while a single match is preselected at index 0.
    EXPECT_EQ(page.completions("Ro")->preselected, -1);
    EXPECT_EQ(page.completions("Ro")->names, (std::vector<std::string>{"Robin", "Rowan"}));
    EXPECT_EQ(page.completions("Robin")->preselected, 0);

    // A name that matches nobody stays as text instead of being lost.
    const ShareToken typedName = page.representedObject("Nobody");
    ASSERT_TRUE(std::holds_alternative<std::string>(typedName));
    const ShareToken sam = page.representedObject("Sam");
    // A prefix with several matches resolves to the first, so "Ro" becomes Robin and not Rowan.
    const ShareToken robinByPrefix = page.representedObject("Ro");
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Pontrel::UserOrGroup>>(sam));
    EXPECT_EQ(Page::displayString(robinByPrefix), std::optional<std::string>("Robin"));
    EXPECT_EQ(Page::tokensToAdd({typedName, sam}).size(), 1u);

    // The tokens stand for 7, 9, text and 7 again. The text has no id and the second 7 is a
    // repeat, which leaves 7 and 9 in the order they first appeared.
    view.tokens = std::vector<ShareToken>{robinByPrefix, sam, typedName, page.representedObject("Robin")};
    page.textChanged();
    ASSERT_TRUE(page.attemptToSaveLibrary());
    EXPECT_EQ(log.shareIds, (std::vector<std::int64_t>{7, 9}));
}

TEST_F(ManageLibraryLogic, CompletionsWaitingForTheServersSearchAreOfferedOnceItAnswers)
{
    showLoaded();
    // The flag is true: the search is still running, so completions() gives nullopt rather than an
    // empty list.
    log.users["Qu"] = {{}, true};
    std::vector<std::string> arrived;
    page.setCompletionsArrived([&](const std::string& text) { arrived.push_back(text); });
    EXPECT_EQ(page.completions("Qu"), std::nullopt);
    EXPECT_EQ(page.completions("Qu"), std::nullopt);
    // Asking twice for the same text registers one callback, so the answer is announced once.
    ASSERT_EQ(services.usersUpdated.size(), 1u);
    EXPECT_TRUE(arrived.empty());

    log.users["Qu"] = {{{directoryUser(31, "Quinn")}}, false};
    // The announcement carries the text that was asked for, not the names; the names come from
    // asking completions() again.
    services.usersUpdated[0]();
    EXPECT_EQ(arrived, (std::vector<std::string>{"Qu"}));
    const auto offered = page.completions("Qu");
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->names, (std::vector<std::string>{"Quinn"}));
    EXPECT_EQ(offered->preselected, 0);
}

TEST_F(ManageLibraryLogic, ContentsRowsAreRemovedFromTheHighestDownAndChooserAnswersMarkChanges)
{
    showLoaded();
    view.selectedContents = {0, 2};
    // Segment 1 removes the selected rows and segment 0 opens the chooser. Removing row 0 first
    // would turn row 2 into row 1 and the second removal would hit the wrong item, hence 2 before
    // 0.
    page.contentsSegmentPressed(1);
    EXPECT_EQ(log.removed, (std::vector<int>{2, 0}));
    EXPECT_TRUE(view.applyCancelEnabled);

    page.cancelPressed();
    EXPECT_FALSE(view.applyCancelEnabled);
    page.contentsSegmentPressed(0);
    EXPECT_EQ(view.chooserRuns, 1);
    // A chooser closed with nothing picked is no change, so Apply and Cancel stay disabled.
    page.browseFinished({});
    EXPECT_FALSE(view.applyCancelEnabled);
    page.browseFinished({Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(40))});
    EXPECT_EQ(log.added.size(), 1u);
    EXPECT_TRUE(view.applyCancelEnabled);
}

// After a prompt the table can send another selection notice of its own, which must not raise a
// second prompt. Time since the prompt decides: at 50 ms the notice is undone, at 150 ms it counts
// as the user's.
TEST_F(ManageLibraryLogic, ASelectionNoticeJustAfterAPromptIsUndoneAndALaterOneHandled)
{
    showLoaded();
    edit("Legal 2");
    alerts.answers = {Page::promptCancel};
    page.selectionChanged({1});
    EXPECT_EQ(page.currentlySelected(), 0);
    EXPECT_EQ(view.selectedRow, std::optional<std::int64_t>(0));

    services.clock += std::chrono::milliseconds(50);
    // Imitates the table's highlight having moved, so that the check below proves the page put it
    // back to 0.
    view.selectedRow = 2;
    page.selectionChanged({2});
    EXPECT_EQ(alerts.shown.size(), 1u) << "the bounce asks nothing";
    EXPECT_EQ(view.selectedRow, std::optional<std::int64_t>(0));

    services.clock += std::chrono::milliseconds(100);
    alerts.answers = {Page::promptDiscard};
    page.selectionChanged({2});
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(page.currentlySelected(), 2);
    EXPECT_EQ(view.name, "Board");
    EXPECT_FALSE(view.applyCancelEnabled);
}

TEST_F(ManageLibraryLogic, TheSwitchPromptAppliesDiscardsOrCancels)
{
    // Apply waits for the save's success, then switches.
    showLoaded();
    edit("Legal 2");
    alerts.answers = {Page::promptApply};
    page.selectionChanged({1});
    // The save has begun but is not confirmed: row 0 stays current and row 1 is only remembered as
    // the target, so a failed save would not lose the edited library.
    EXPECT_EQ(log.saves, 1);
    EXPECT_EQ(page.currentlySelected(), 0);
    EXPECT_EQ(page.targetSelection(), 1);
    // The result names the saved library by id, 11, while the page moves on to the remembered row
    // 1.
    page.saveLibrarySuccess(11);
    EXPECT_EQ(page.currentlySelected(), 1);
    EXPECT_EQ(view.name, "Finance");
    EXPECT_EQ(page.targetSelection(), Page::INDEX_UNSELECTED);
    EXPECT_EQ(log.stored[11].name, "Legal 2");

    // An invalid Apply restores the old row.
    services.clock += std::chrono::seconds(1);
    edit("");
    // Two alerts follow each other: the first answer picks Apply, the second dismisses the message
    // about the missing name.
    alerts.answers = {Page::promptApply, 1000};
    view.selectedRow = 2;
    page.selectionChanged({2});
    EXPECT_EQ(page.currentlySelected(), 1);
    EXPECT_EQ(view.selectedRow, std::optional<std::int64_t>(1));
    EXPECT_EQ(alerts.shown.back().message, localized("osx.library.NameMissing"));

    // Cancel restores the row and keeps the edits.
    services.clock += std::chrono::seconds(1);
    alerts.answers = {Page::promptCancel};
    page.selectionChanged({0});
    EXPECT_EQ(page.currentlySelected(), 1);
    EXPECT_EQ(view.selectedRow, std::optional<std::int64_t>(1));
    EXPECT_TRUE(view.applyCancelEnabled);

    // Discard switches.
    services.clock += std::chrono::seconds(1);
    alerts.answers = {Page::promptDiscard};
    page.selectionChanged({0});
    EXPECT_EQ(page.currentlySelected(), 0);
    // The name saved earlier, since the model is built anew from the stored values.
    EXPECT_EQ(view.name, "Legal 2");
    EXPECT_FALSE(view.applyCancelEnabled);
}

TEST_F(ManageLibraryLogic, ACreateSelectsTheNewLibraryAfterTheRefreshUnlessItsAnswerCarriesNoId)
{
    showLoaded();
    const auto folder = Pontrel::Node::make(Pontrel::NodeID::makeChannelNodeID(77), "Board Papers", "");
    // Starting from a node proposes its title as the name and puts it in the prompt. The node
    // itself waits as contents until the sheet is accepted.
    page.createNewLibraryWithNode(folder);
    ASSERT_TRUE(view.createSheetOpen);
    EXPECT_EQ(view.createName, "Board Papers");
    EXPECT_EQ(view.createPrompt,
              Halvik::Formatter::formatString(localized("osx.library.NewNamePromptWithTitle"), "Board Papers"));
    page.createOKClicked();
    EXPECT_FALSE(view.createSheetOpen);
    // A marker instead of a row, as the new library has no place in the list yet.
    EXPECT_EQ(page.targetSelection(), Page::INDEX_NEW_LIBRARY);
    EXPECT_EQ(log.added, (std::vector<std::string>{"Board Papers"}));
    EXPECT_EQ(log.savedName, "Board Papers");
    // The waiting node is used up, so the next create does not add it again.
    EXPECT_FALSE(page.hasNewLibraryContents());

    // The new library's id selects it once the rebuilt list holds it.
    log.stored[14] = libraryValues(14, "Board Papers");
    services.rows.push_back(deviceRow(14, "Board Papers"));
    const int refreshes = services.refreshes;
    // Success only keeps the id and starts a refresh. The selection follows in
    // dataFetchFinished(), when row 3 of the new list turns out to be 14.
    page.saveLibrarySuccess(14);
    EXPECT_EQ(services.refreshes, refreshes + 1);
    EXPECT_EQ(page.newLibraryId(), std::optional<std::int64_t>(14));
    page.dataFetchFinished(false);
    EXPECT_EQ(page.newLibraryId(), std::nullopt);
    EXPECT_EQ(view.name, "Board Papers");
    EXPECT_EQ(view.selectedRow, std::optional<std::int64_t>(3));

    // An answer without an id switches nothing and clears the target.
    page.segmentPressed(0);
    EXPECT_EQ(view.createPrompt, localized("osx.library.NewNamePrompt"));
    view.createName = "Spare";
    page.createOKClicked();
    // Id 0 means the answer named no library. Nothing is kept to select, and the next refresh
    // leaves row 3 where it was.
    page.saveLibrarySuccess(0);
    EXPECT_EQ(page.targetSelection(), Page::INDEX_UNSELECTED);
    EXPECT_EQ(page.newLibraryId(), std::nullopt);
    const std::int64_t current = page.currentlySelected();
    page.dataFetchFinished(false);
    EXPECT_EQ(view.selectedRow, std::optional<std::int64_t>(3)) << "nothing switches";
    EXPECT_EQ(page.currentlySelected(), current);
    EXPECT_EQ(log.savedName, "Spare");
}

TEST_F(ManageLibraryLogic, LeavingWithEditsAsksAndApplyTellsTheDelegateOnlyAfterASuccess)
{
    RecordingDelegate delegate;
    page.setDelegate(&delegate);
    showLoaded();
    EXPECT_EQ(page.isOkayToCloseManageController(), ManageLibraryClosability::closeNow);

    edit("Legal 2");
    alerts.answers = {Page::promptCancel};
    EXPECT_EQ(page.isOkayToCloseManageController(), ManageLibraryClosability::doNotClose);
    // Discard permits closing but leaves the edits in place, which is why the next call asks
    // again.
    alerts.answers = {Page::promptDiscard};
    EXPECT_EQ(page.isOkayToCloseManageController(), ManageLibraryClosability::closeNow);

    alerts.answers = {Page::promptApply};
    EXPECT_EQ(page.isOkayToCloseManageController(), ManageLibraryClosability::closeAfterSave);
    // A failed save must not close the page: the delegate hears nothing, and Apply and Cancel are
    // enabled again for another try.
    page.saveLibraryFailure("quota");
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_TRUE(view.applyCancelEnabled);
    EXPECT_EQ(alerts.shown.back().informative,
              Halvik::Formatter::formatString(localized("osx.library.saveErrorDescriptionWithError"), "quota"));

    alerts.answers = {Page::promptApply};
    EXPECT_EQ(page.isOkayToCloseManageController(), ManageLibraryClosability::closeAfterSave);
    const int refreshes = services.refreshes;
    page.saveLibrarySuccess(11);
    EXPECT_EQ(delegate.calls, 1);
    // When a close was waiting for the save, the list is not fetched again.
    EXPECT_EQ(services.refreshes, refreshes);
}

TEST_F(ManageLibraryLogic, DeleteChecksTheOwnerAndWordsTheConfirmationByShareCount)
{
    // Has to come before showLoaded(), because the model copies the values when row 0 is selected.
    log.stored[11] = libraryValues(11, "Legal", false);
    showLoaded();
    page.segmentPressed(1);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, localized("osx.library.deleteNoPermissionTitle"));
    EXPECT_EQ(log.deletes, 0);

    const struct {
        int shares;
        std::string text;
    } cases[] = {
        {0, localized("osx.library.deleteConfirmTextUnshared")},
        {1, localized("osx.library.deleteConfirmTextSharedOnce")},
        {3, Halvik::Formatter::formatString(localized("osx.library.deleteConfirmTextSharedMultiple"), 3)},
    };
    for (const auto& c : cases) {
        // Starts each round from fresh values, so the shares number 0, 1 and 3 instead of adding
        // up.
        log.stored[12] = libraryValues(12, "Finance");
        for (int i = 0; i < c.shares; ++i) {
            log.stored[12].shares.push_back(directoryUser(100 + i, "U"));
        }
        services.clock += std::chrono::seconds(1);
        // Forces row 1 to be loaded with this round's shares. In the first round row 0 is current,
        // so this already selects 1. Later row 1 is current, so it gives 0 and the next line comes
        // back to 1.
        page.selectionChanged({1 - static_cast<int>(page.currentlySelected() == 1)});
        page.selectionChanged({1});
        alerts.answers = {1001};
        page.segmentPressed(1);
        EXPECT_EQ(alerts.shown.back().informative, c.text) << c.shares;
        EXPECT_EQ(alerts.shown.back().returnButton, 1) << "Return cancels";
        EXPECT_EQ(log.deletes, 0);
    }
    // Guards the comparison above: had the format not been filled in, both sides would hold the
    // same unfilled text and still match.
    EXPECT_NE(cases[2].text.find('3'), std::string::npos);

    const int refreshes = services.refreshes;
    alerts.answers = {1000};
    page.segmentPressed(1);
    // A confirmed delete empties the editor and refreshes the list without waiting for the
    // outcome; the progress sheet stays up until the result arrives.
    EXPECT_EQ(log.deletes, 1);
    EXPECT_EQ(services.refreshes, refreshes + 1);
    EXPECT_FALSE(page.hasModel());
    EXPECT_FALSE(view.detail);
    EXPECT_TRUE(view.saveProgressOpen);
    page.deleteLibraryFailure("gone");
    EXPECT_FALSE(view.saveProgressOpen);
    EXPECT_EQ(alerts.shown.back().informative,
              Halvik::Formatter::formatString(localized("osx.library.deleteErrorDescriptionWithError"), "gone"));
}

TEST_F(ManageLibraryLogic, CancelRestoresTheLibrarysValuesAndTheDeleteSegmentFollowsTheServer)
{
    showLoaded();
    EXPECT_EQ(view.deleteSegment, std::optional<bool>(true));
    edit("Scratch");
    view.allow = true;
    // The explanation follows the checkbox only once the page is told of the click.
    page.advancedCheckboxClicked();
    EXPECT_EQ(view.allowExplanation, localized("osx.library.allowControlExplanation"));
    page.cancelPressed();
    EXPECT_EQ(view.name, "Legal");
    // The stored values never turned this on, so Cancel clears it along with its explanation.
    EXPECT_FALSE(view.allow);
    EXPECT_EQ(view.allowExplanation, localized("osx.library.disallowControlExplanation"));
    EXPECT_FALSE(view.applyCancelEnabled);

    services.deletes = false;
    page.dataFetchFinished(false);
    EXPECT_EQ(view.deleteSegment, std::optional<bool>(false));
    services.server = false;
    // Set to true on purpose: if the page used this value despite the missing server, the segment
    // would become enabled and the check would fail.
    services.deletes = true;
    page.dataFetchFinished(false);
    EXPECT_EQ(view.deleteSegment, std::optional<bool>(false)) << "left as it was without a server";
}

TEST_F(ManageLibraryLogic, ARefreshThatCannotStartStopsTheSpinnerAndIsLogged)
{
    services.refreshStarts = false;
    page.hasBeenShown();
    EXPECT_FALSE(view.spinner);
    EXPECT_EQ(services.errors, (std::vector<std::string>{"Could not update the libraries list from the server"}));
    // The page listens for events even when its first refresh could not begin.
    EXPECT_TRUE(services.subscribed);

    services.refreshStarts = true;
    page.hasBeenShown();
    EXPECT_TRUE(view.spinner);
    // True reports a failed fetch: the connection alert appears and the list stays empty, although
    // the services have three rows ready.
    page.dataFetchFinished(true);
    EXPECT_FALSE(view.spinner);
    EXPECT_EQ(alerts.connectionFailures, 1);
    EXPECT_TRUE(view.rows.empty());
    // Hiding undoes what showing set up, both the event subscription and the watching of the
    // selection.
    page.willBeHidden();
    EXPECT_FALSE(services.subscribed);
    EXPECT_FALSE(view.observing);
}

} // namespace
