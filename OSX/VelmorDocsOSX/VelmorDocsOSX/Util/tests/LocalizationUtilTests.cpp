// The keys of built views, windows and toolbars replaced by their texts, the
// English table against the keys the interface's sources use, and the
// start-up probe in a process of its own.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PontrelHelper.h"

#include "Pontrel/application/InteropInit.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// A strings table that counts what it is asked; a key it lacks comes back.
class CountingTable {
public:
    // The installed lookup holds a pointer to this object, so the table must stay where it is for
    // as long as the lookup is in place; the destructor takes it out.
    explicit CountingTable(std::map<std::string, std::string> texts) : texts_(std::move(texts))
    {
        LocalizationUtil::setLookup([this](const std::string& key) {
            // Counted before the search, so keys without an entry count as well.
            ++asked_[key];
            const auto found = texts_.find(key);
            return found == texts_.end() ? key : found->second;
        });
    }
    ~CountingTable() { LocalizationUtil::setLookup({}); }
    // Uses find, so asking about a key does not add it; a key never looked up gives 0.
    int asked(const std::string& key) const
    {
        const auto found = asked_.find(key);
        return found == asked_.end() ? 0 : found->second;
    }
    int askedInAll() const
    {
        int n = 0;
        for (const auto& [key, count] : asked_) {
            n += count;
        }
        return n;
    }

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> asked_;
};

struct LocalizationUtilTest : ::testing::Test {
    LocalizationUtilTest() { VelmorTest::qtApplication(); }
};

// A lookup that returns the key itself or an empty text leaves the control as it was, so the user
// sees a key rather than a blank control.
TEST_F(LocalizationUtilTest, OnlyTextsWithANonEmptyLookupAreReplaced)
{
    CountingTable table({{"osx.a", "Alpha"}, {"osx.empty", ""}, {"osx.tip", "Tip"}, {"osx.hint", "Hint"}});
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    const std::vector<Case> cases{
        {"a key with an entry", "osx.a", "Alpha"},
        {"a key without an entry", "osx.missing", "osx.missing"},
        {"a key whose text is empty", "osx.empty", "osx.empty"},
        {"an empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget view;
        auto* label = new QLabel(c.text, &view);
        auto* field = new QLineEdit(c.text, &view);
        auto* button = new QPushButton(c.text, &view);
        // Both keys have entries in the table. That they stay unchanged shows that localizeView
        // leaves tooltips and placeholders alone, not that their lookup failed.
        button->setToolTip("osx.tip");
        field->setPlaceholderText("osx.hint");
        LocalizationUtil::localizeView(&view);
        EXPECT_EQ(label->text(), c.expected);
        EXPECT_EQ(field->text(), c.expected);
        EXPECT_EQ(button->text(), c.expected);
        EXPECT_EQ(button->toolTip(), "osx.tip");
        EXPECT_EQ(field->placeholderText(), "osx.hint");
    }
    EXPECT_EQ(table.asked(""), 0) << "an empty title is never looked up";
    EXPECT_EQ(table.asked("osx.tip") + table.asked("osx.hint"), 0);
    // Three non-empty texts on three controls, each looked up once: 3 x 3 = 9. The empty text adds
    // none, and neither do tooltips and placeholders.
    EXPECT_EQ(table.askedInAll(), 9);
    // A null view must be accepted; returning without a crash is the whole check.
    LocalizationUtil::localizeView(nullptr);
}

TEST_F(LocalizationUtilTest, NestedControlsAndTabLabelsAreReplacedAndOnlyTheOutlinesHeaders)
{
    CountingTable table({{"osx.tab", "Server"},
                         {"osx.button", "Connect"},
                         {"osx.column.name", "Name"},
                         {"osx.column.size", "Size"},
                         {"osx.window", "Preferences"}});
    QWidget window;
    window.setWindowTitle("osx.window");
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    // Made without a parent; addTab takes it over. The button then sits four levels down, in the
    // box, page and tabs of the window, so the walk has to be recursive.
    auto* page = new QWidget;
    auto* box = new QGroupBox(page);
    auto* boxLayout = new QVBoxLayout(box);
    auto* button = new QPushButton("osx.button", box);
    boxLayout->addWidget(button);
    tabs->addTab(page, "osx.tab");
    layout->addWidget(tabs);

    // Two models with the same keys. With a shared one, the tree's replaced headers would show up
    // in the table too and hide whether the table was left alone.
    QStandardItemModel treeModel(0, 2);
    treeModel.setHorizontalHeaderLabels({"osx.column.name", "osx.column.size"});
    QStandardItemModel tableModel(0, 2);
    tableModel.setHorizontalHeaderLabels({"osx.column.name", "osx.column.size"});
    auto* outline = new QTreeView(&window);
    outline->setModel(&treeModel);
    auto* table2 = new QTableView(&window);
    table2->setModel(&tableModel);
    layout->addWidget(outline);
    layout->addWidget(table2);

    LocalizationUtil::localizeWindow(&window);
    EXPECT_EQ(window.windowTitle(), "Preferences");
    EXPECT_EQ(button->text(), "Connect");
    EXPECT_EQ(tabs->tabText(0), "Server");
    // Read from the model, not the view: the replaced header text is written into the model
    // itself.
    EXPECT_EQ(treeModel.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(treeModel.headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(tableModel.headerData(0, Qt::Horizontal).toString(), "osx.column.name");
    EXPECT_EQ(tableModel.headerData(1, Qt::Horizontal).toString(), "osx.column.size");
}

TEST_F(LocalizationUtilTest, AWindowTitleTakesItsLookupAndToolbarActionsTheirTexts)
{
    CountingTable table({{"osx.toolbar.general", "General"}, {"osx.toolbar.sync", "Sync"}, {"osx.blank", ""}});
    QWidget window;
    // The entry exists but is empty. A label would keep its key in that case, as the first test
    // shows; a window title becomes empty.
    window.setWindowTitle("osx.blank");
    LocalizationUtil::localizeWindow(&window);
    EXPECT_EQ(window.windowTitle(), "") << "the title is set to its lookup unconditionally";

    QToolBar toolbar;
    QAction* general = toolbar.addAction("osx.toolbar.general");
    QAction* sync = toolbar.addAction("osx.toolbar.sync");
    QAction* other = toolbar.addAction("osx.toolbar.unknown");
    LocalizationUtil::localizeToolbar(&toolbar);
    EXPECT_EQ(general->text(), "General");
    EXPECT_EQ(sync->text(), "Sync");
    EXPECT_EQ(other->text(), "osx.toolbar.unknown");
}

// The interface's sources: every file of its folders but the tests.
std::vector<std::filesystem::path> interfaceSources()
{
    const std::filesystem::path root = std::filesystem::path(VelmorTest::sourceDir()) / "OSX/VelmorDocsOSX/VelmorDocsOSX";
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"Delegate", "ViewControllers", "Views", "Model", "Util"}) {
        if (!std::filesystem::exists(root / folder)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto path = entry.path();
            const bool source = path.extension() == ".cpp" || path.extension() == ".h";
            // The path is tested for "/tests/" at any depth, since test folders sit inside the
            // scanned ones and their made-up keys, such as "osx.missing", have no entry in the
            // table.
            if (entry.is_regular_file() && source && path.string().find("/tests/") == std::string::npos) {
                files.push_back(path);
            }
        }
    }
    return files;
}

TEST(InterfaceTextKeys, EveryKeyTheInterfaceUsesHasAnEnglishTextAndEveryInterfaceEntryIsUsed)
{
    const auto table = nlohmann::json::parse(VelmorTest::readFile(
        VelmorTest::sourceDir() + "/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources/Strings/en.json"));
    // Matches a key only where it fills a whole string literal, and captures it without the
    // quotes: "osx.confirm.move" gives osx.confirm.move. A key put together at run time is not
    // seen whole. The raw string needs its "re" delimiter because the pattern itself contains a
    // closing parenthesis followed by a quote.
    const std::regex literalKey(R"re("((?:osx|kvq|ios)\.[A-Za-z0-9_.]+)")re");
    std::set<std::string> used;
    const auto sources = interfaceSources();
    // With no files the loop below would check nothing and still pass.
    ASSERT_FALSE(sources.empty());
    for (const auto& file : sources) {
        const std::string text = VelmorTest::readFile(file.string());
        for (auto match = std::sregex_iterator(text.begin(), text.end(), literalKey); match != std::sregex_iterator();
             ++match) {
            const std::string key = (*match)[1];
            used.insert(key);
            // Has to end the test, not just report: the table is const, and indexing a const JSON
            // object with a key it lacks is undefined.
            ASSERT_TRUE(table.contains(key)) << key << " in " << file.filename();
            EXPECT_FALSE(table[key].get<std::string>().empty()) << key;
        }
    }
    EXPECT_TRUE(used.count("osx.confirm.move")) << "the scan finds the keys";
    // The interface's own families have no entry that nothing uses.
    for (const auto& [key, text] : table.items()) {
        // Keys beginning with "ios." must have a text when used, but may stay in the table unused.
        if (key.rfind("osx.", 0) == 0 || key.rfind("kvq.", 0) == 0) {
            EXPECT_TRUE(used.count(key)) << "unused key " << key;
        }
    }
}

// Set only in the child's environment; it tells the test which of its two roles to play.
constexpr const char* kProbeChild = "VELMOR_TEST_PROBE_CHILD";

// The test starts its own executable again, filtered to this one test. The child finds the
// variable set and runs the probe; the parent checks its exit code and output.
TEST(PontrelHelper, TheProbeInAFreshProcessPrintsTheStartLine)
{
    if (std::getenv(kProbeChild)) {
        Pontrel::InteropInit::load();
        PontrelHelper::testPontrelLoaded();
        // _Exit need not flush the stream buffers, so the probe's line could be lost without this.
        // Leaving by _Exit also keeps the test framework from printing its results, so that the
        // probe's line stays the last one.
        std::fflush(stdout);
        std::_Exit(0);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const VelmorTest::ChildProcessRun child = VelmorTest::runChildProcess(
        {self, "--gtest_filter=PontrelHelper.TheProbeInAFreshProcessPrintsTheStartLine"},
        {std::string(kProbeChild) + "=1"});
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_FALSE(child.lines.empty());
    // The framework's opening lines come first in the child's output, so only the last line is
    // compared.
    EXPECT_EQ(child.lines.back(), "Starting VelmorDocs");
}

} // namespace
