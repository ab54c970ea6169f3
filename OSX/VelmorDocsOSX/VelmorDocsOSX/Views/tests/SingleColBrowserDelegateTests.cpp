// The one-column list: rows only after a refresh, in the order given, 44
// points high, and the selection read back as row numbers.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SingleColBrowserDelegate.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

// An item whose shown name is a plain field. The other answers stay those of the base class.
class NamedItem : public Pontrel::NodeItem {
public:
    using NodeItem::NodeItem;
    std::string displayName() override { return name; }
    std::string name;
};

std::shared_ptr<NamedItem> named(const std::string& name)
{
    auto item = Pontrel::NodeItem::construct<NamedItem>(nullptr, nullptr);
    item->name = name;
    return item;
}

TEST(SingleColBrowserDelegate, ShowsTheGivenItemsAfterARefreshAndReadsTheSelectionAsRows)
{
    VelmorTest::qtApplication();
    QListView list;
    SingleColBrowserDelegate delegate;
    // The delegate is also the list's model: its indexes are what the list's selection model takes
    // below, so the two are joined before anything is selected.
    delegate.setBrowser(&list);
    delegate.setNodeItems({named("Plan.docx"), named("Budget.xlsx"), named("Notes.txt"), named("Q3")});
    // Setting the items alone leaves the rows as they were; the refresh is what brings them in.
    EXPECT_EQ(delegate.rowCount(), 0) << "not before the refresh";
    delegate.refreshBrowser();
    ASSERT_EQ(delegate.rowCount(), 4);
    EXPECT_EQ(delegate.index(1).data().toString(), "Budget.xlsx");
    EXPECT_EQ(delegate.index(3).data(Qt::SizeHintRole).toSize().height(), 44);
    EXPECT_EQ(delegate.rowCount(delegate.index(3)), 0) << "every row a leaf";

    // Select without a clearing flag adds to what is selected, so rows 0 and 3 are both held.
    list.selectionModel()->select(delegate.index(0), QItemSelectionModel::Select);
    list.selectionModel()->select(delegate.index(3), QItemSelectionModel::Select);
    EXPECT_EQ(delegate.selectedNodeItems(), (std::set<int>{0, 3}));

    // The new list also has a row 0, which was selected in the old one, so a selection carried
    // over by row number would show up here.
    delegate.setNodeItems({named("Only.pdf")});
    delegate.refreshBrowser();
    EXPECT_EQ(delegate.rowCount(), 1);
    EXPECT_TRUE(delegate.selectedNodeItems().empty()) << "a new list starts unselected";
}

} // namespace
