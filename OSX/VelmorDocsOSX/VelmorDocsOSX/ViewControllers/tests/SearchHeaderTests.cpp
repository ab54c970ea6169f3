// The search header over a real store logged in to the loopback server: the
// searches are the bridge's node items run by the store, and a stand-in for
// the main window navigates and gives the header each shown path's first
// item and the server policy's browse flag, as the main window does.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SearchHeaderViewController.h"

#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtWidgets/QPushButton>

namespace {

using namespace VelmorTest;

// Clicks the header's scope buttons and follows each search through a full round trip. A click
// makes the header call nodeSelected on MainWindowNavigation, which records the path and then
// feeds its first item and the current browse flag back into the same header. The button states
// the tests read are therefore those left after that feedback. The fixture owns both ends; a test
// starts the store and calls setNavigate before it clicks, and hands in the first path itself
// because the header starts without a search.
class MainWindowNavigation : public NavigateDelegate {
public:
    MainWindowNavigation(SearchHeaderViewController& header, std::function<bool()> allowBrowse)
        : header_(header), allowBrowse_(std::move(allowBrowse))
    {
    }
    void nodeSelected(const std::shared_ptr<Pontrel::NodeItemPath>& path) override
    {
        shown.push_back(path);
        header_.setRootNode(path->firstItem());
        // The flag follows the item, and setting it refreshes nothing, so a changed policy shows
        // on the server button only when the next navigation sets a root again.
        header_.setAllowBrowse(allowBrowse_());
    }
    void exitSearch() override { ++exits; }

    std::vector<std::shared_ptr<Pontrel::NodeItemPath>> shown;
    int exits = 0;

private:
    SearchHeaderViewController& header_;
    // Asked anew at each navigation, since the session appears with the store and its policy can
    // differ between paths.
    std::function<bool()> allowBrowse_;
};

class SearchHeaderTest : public NodeItemStoreTest {
protected:
    SearchHeaderTest()
    {
        useShippedResources();
        qtApplication();
    }

    // Asks whether the button would show if the header's view did, so no window has to be on
    // screen.
    bool shownOn(QPushButton* button) const { return button->isVisibleTo(header.view()); }

    // Made once the application exists.
    std::unique_ptr<SearchHeaderViewController> made = (qtApplication(), std::make_unique<SearchHeaderViewController>());
    // Declared after made and before navigation: members initialise in declaration order, and each
    // of these refers to the one before.
    SearchHeaderViewController& header = *made;
    MainWindowNavigation navigation{header, [this] {
                                        // No session or no policy counts as browsing forbidden.
                                        const auto policy = session ? session->getSecurityPolicy() : nullptr;
                                        return policy && policy->getAllowServerBrowse();
                                    }};
};

TEST_F(SearchHeaderTest, ScopesSwitchBackAndForthKeepingTheFolderAndTheText)
{
    serverPolicy.setMember("allowServerBrowse", "true");
    ASSERT_NO_FATAL_FAILURE(startStore());
    header.setNavigate(&navigation);
    const auto figures = itemOf(folder(900, "Quarterly Figures", std::nullopt));
    // Searching from the folder's item makes the folder the search's context, which the loop below
    // expects to find again after each switch.
    const auto started = figures->search("budget 2025");
    ASSERT_TRUE(started);
    navigation.nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(started));

    EXPECT_TRUE(shownOn(header.contextualButton));
    EXPECT_EQ(header.contextualButton->text(), "\"Quarterly Figures\"");
    EXPECT_TRUE(header.contextualButton->isChecked());
    EXPECT_FALSE(header.globalButton->isChecked());
    EXPECT_TRUE(shownOn(header.serverButton));

    // A button to click and the checked states expected afterwards; exactly one of the three is
    // true in each row.
    struct Step {
        QPushButton* button;
        bool global;
        bool contextual;
        bool onServer;
    };
    // The folder scope is entered from the global and from the server scope, so a folder lost in
    // either would show up.
    const Step steps[] = {
        {header.globalButton, true, false, false},
        {header.contextualButton, false, true, false},
        {header.serverButton, false, false, true},
        {header.contextualButton, false, true, false},
    };
    for (const Step& step : steps) {
        const std::size_t before = navigation.shown.size();
        step.button->click();
        // Fatal, because the checks below read the last path and would otherwise look at the
        // previous step's.
        ASSERT_EQ(navigation.shown.size(), before + 1) << step.button->text().toStdString();
        const auto& path = navigation.shown.back();
        ASSERT_EQ(path->nodeItems().size(), 1u);
        const auto root = header.rootNode();
        EXPECT_EQ(root, path->firstItem());
        EXPECT_EQ(root->userSearch(), "budget 2025");
        ASSERT_TRUE(root->context());
        // Compared with equals, so a different item object for the same folder also passes.
        EXPECT_TRUE(root->context()->equals(figures));
        EXPECT_EQ(header.globalButton->isChecked(), step.global);
        EXPECT_EQ(header.contextualButton->isChecked(), step.contextual);
        EXPECT_EQ(header.serverButton->isChecked(), step.onServer);
        EXPECT_EQ(header.contextualButton->text(), "\"Quarterly Figures\"");
    }

    // Without a data store no search runs: nothing is navigated to and the
    // buttons stay.
    const auto root = header.rootNode();
    closeStore();
    const std::size_t before = navigation.shown.size();
    // A checkable button flips itself when clicked, so with no search to show the header has to
    // put the checked states back.
    header.globalButton->click();
    EXPECT_EQ(navigation.shown.size(), before);
    EXPECT_EQ(header.rootNode(), root);
    EXPECT_TRUE(header.contextualButton->isChecked());
    EXPECT_FALSE(header.globalButton->isChecked());

    header.closeButton->click();
    EXPECT_EQ(navigation.exits, 1);
}

TEST_F(SearchHeaderTest, ATopLevelSearchHasNoFolderButtonAndAForbiddingPolicyHidesTheServerAtTheNextRefresh)
{
    serverPolicy.setMember("allowServerBrowse", "false");
    ASSERT_NO_FATAL_FAILURE(startStore());
    ASSERT_FALSE(session->getSecurityPolicy()->getAllowServerBrowse());
    header.setNavigate(&navigation);
    EXPECT_FALSE(shownOn(header.contextualButton)) << "no search shown yet";
    EXPECT_FALSE(header.globalButton->isChecked() || header.serverButton->isChecked());

    // The null context is what leaves the folder button hidden.
    const auto everywhere = Pontrel::NodeItem::searchGlobal("minutes", nullptr);
    ASSERT_TRUE(everywhere);
    navigation.nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(everywhere));
    EXPECT_FALSE(shownOn(header.contextualButton));
    EXPECT_TRUE(shownOn(header.globalButton));
    EXPECT_TRUE(header.globalButton->isChecked());
    EXPECT_FALSE(header.allowServerBrowse());
    EXPECT_TRUE(shownOn(header.serverButton)) << "the flag alone refreshes nothing";

    header.globalButton->click();
    // One path was handed in above and one came from the click, whose new root applies the false
    // flag set by the first.
    ASSERT_EQ(navigation.shown.size(), 2u);
    EXPECT_FALSE(shownOn(header.serverButton));
    EXPECT_TRUE(shownOn(header.globalButton));
}

} // namespace
