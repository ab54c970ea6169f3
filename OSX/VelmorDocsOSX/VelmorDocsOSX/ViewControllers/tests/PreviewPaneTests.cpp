// The inline preview pane in the main window over a real store logged in
// to the loopback server: an image, a text document and a PDF made here and
// downloaded by the store's own queue. Its rows, its layout, its loading up
// to the thumbnail made on the Background queue, its node events and the
// preview window it feeds while the main window controls it.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemOpenTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/PreviewTestDocuments.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/AlignTopCellView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ClickableImage.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PropertyWrapper.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SpinnerView.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/EventBus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QElapsedTimer>

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <boost/make_shared.hpp>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;
using Titles = std::vector<std::string>;

// Shows items in the main window's preview pane and follows each one until its thumbnail, error
// text or preview window appears. PreviewPaneTest writes nodes into the store's index and
// downloads their documents, while PreviewPaneBrowseTest reaches them through server folders whose
// listing can be held or refused. In both, previewItem puts a pane into sharedPreviewController,
// and timers, events and the Background queue move it on, so tests pump until a state is reached
// before checking it. Requests for the preview window are raised as events and end at the
// fixture's one PreviewPanelManager.
Titles paneTitles(const PreviewViewController& pane)
{
    Titles titles;
    for (const auto& row : pane.properties()) {
        titles.push_back(row->propertyTitle());
    }
    return titles;
}

// The rows of the picture that carry dark ink, grouped into runs: one run
// per line of text.
int inkedLineRuns(const QImage& picture)
{
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool inked = false;
        // Leaves the line at the first inked pixel, since one is enough.
        for (int x = 0; x < picture.width() && !inked; ++x) {
            const QColor seen = picture.pixelColor(x, y);
            // The alpha test comes with the lightness test because a fully clear pixel is black
            // underneath and would pass for ink.
            inked = seen.alpha() > 128 && seen.lightness() < 140;
        }
        // A run is counted where ink begins after a clear line: the lines clear, ink, ink, clear,
        // ink give 2.
        runs += inked && !inRun ? 1 : 0;
        inRun = inked;
    }
    return runs;
}

// A value cell's picture is its text drawn once, in the cell's text style:
// no second, offset copy of it.
TEST(AlignTopCellViewDrawing, AValueIsDrawnOnceInItsTextStyle)
{
    qtApplication();
    const std::shared_ptr<PropertyWrapper> rows[] = {
        PropertyWrapper::wrapperWithTitle("Modified", "28 December 2026 at 13:21"),
        PropertyWrapper::wrapperWithWordBreakingTitle("Location", "Channels/Projects/Harbour_authority_minutes_2026")};
    for (const auto& row : rows) {
        SCOPED_TRACE(row->propertyValue());
        AlignTopCellView cell;
        // Narrow enough that the long location has to wrap, so the word-breaking style is
        // exercised too.
        cell.resize(150, 60);
        cell.setObjectValue(row);
        QImage drawn(cell.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // With no render flags the widget's window background is left out, so the picture keeps
        // its clear ground and can equal the one painted by hand.
        cell.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());

        QImage once(cell.size(), QImage::Format_ARGB32_Premultiplied);
        once.fill(Qt::transparent);
        {
            const auto style = AlignTopCellView::createTextStyleWithFont(cell.font(), Qt::black, row->breakWords());
            // The painter is confined to this block, so it has finished with the image before the
            // comparison.
            QPainter painter(&once);
            painter.setFont(style.font);
            painter.setPen(style.foreground);
            painter.drawText(QRectF(0, 0, cell.width(), cell.height()), QString::fromStdString(row->propertyValue()),
                             style.paragraph);
        }
        // Two blank pictures would be equal as well, so some ink is required first.
        EXPECT_GT(inkedLineRuns(drawn), 0);
        EXPECT_EQ(drawn, once);
    }
}

// The library is built by startLibrary inside each test and not in SetUp, so tests wrap that call
// in ASSERT_NO_FATAL_FAILURE. After it the three documents are on the device, their data is held
// and the window is shown.
class PreviewPaneTest : public NodeItemOSXOpenTest {
protected:
    static constexpr NodeID::value_t kImage = 831;
    static constexpr NodeID::value_t kText = 832;
    static constexpr NodeID::value_t kPdf = 833;
    static constexpr NodeID::value_t kPhotos = 834;
    // The last part has no spaces, so the location can fit the value column only by breaking
    // inside a word.
    static constexpr const char* kPhotosPath = "Minutes/Harbourside_photographs_of_the_whole_quarter_kept_together";

    // The platform name goes to the base fixture, so a derived fixture can run the same library on
    // a real display.
    explicit PreviewPaneTest(const char* platform = "offscreen") : NodeItemOSXOpenTest(platform) {}

    ~PreviewPaneTest() override
    {
        // The controller was given a plain pointer to the manager, so it has to go first. The data
        // handles are released after both, while the base fixture is still whole.
        controller.reset();
        manager.reset();
        heldData.clear();
    }

    // The library: the minutes folder with an image, a text and a PDF, all
    // three downloaded.
    void startLibrary()
    {
        ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
        photos = located(kPhotos, {{"name", "Photos"}, {"nodeType", "FOLDER"}}, kFolder, kPhotosPath);
        const std::string png = previewTestPng();
        // The server must have the bytes before the download below asks for them, and the record's
        // size is taken from the same string.
        files.setDocument(kImage, png);
        // Built with located, so the image has a channel path and its pane a Location row. The
        // text document below gets no such path.
        image = located(kImage,
                        {{"name", "Harbour.png"},
                         {"nodeType", "FILE"},
                         {"contentType", "image/png"},
                         {"size", std::to_string(png.size())}},
                        kPhotos, std::string(kPhotosPath) + "/Photos");
        text = document(kText, "Agenda.txt", kFolder, "Agenda\n1. Budget\n2. Hiring\n", Open, "text/plain");
        pdf = document(kPdf, "Figures.pdf", kFolder, previewTestPdf(), Open, "application/pdf");
        for (const NodePtr& each : {image, text, pdf}) {
            ASSERT_NO_FATAL_FAILURE(download(each));
            // Processed as well, and kept so, as while a view holds the
            // data: a pane opened on it finds the data ready, and no data
            // event follows.
            heldData.push_back(store->getNodeDataFactory()->getNodeData(*each));
            const auto item = itemOf(each);
            ASSERT_TRUE(pumpUntil([&] { return item->dataIsReady(); }));
        }
        // Empties the queues before the window exists, so that events left from the downloads do
        // not reach a pane opened later.
        ASSERT_TRUE(drainNamedQueues());
        controller = std::make_unique<MainWindowController>();
        // The manager stays owned by the fixture.
        controller->setPreviewPanelManager(manager.get());
        controller->window()->resize(1024, 768);
        controller->hideLoginScreenAnimated(false);
        controller->showWindow();
    }

    // Returns a shared pointer, so a test can go on inspecting a pane after the window has
    // replaced it.
    std::shared_ptr<PreviewViewController> show(const std::shared_ptr<Pontrel::NodeItem>& shown)
    {
        controller->previewItem(shown);
        return controller->sharedPreviewController;
    }

    // A channel node with a place in the channel, indexed as a sync does.
    NodePtr located(NodeID::value_t id, nlohmann::json json, NodeID::value_t parent, const std::string& path)
    {
        // The JSON was taken by value, so these additions do not touch the caller's object.
        json["nsthread"] = int(Open);
        json["channelParent"] = parent;
        json["channelPath"] = path;
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
        return node;
    }

    // Uses worker-thread dispatch, so a caller waits for the effect with pumpUntil instead of
    // checking it on the next line.
    static void raise(const EventPtr& event) { EventBus::sharedInstance().raise(event, DispatchType::WorkerThread); }

    // Holding these handles keeps the processed data alive, which is why a pane opened later can
    // find it ready at once.
    std::vector<NodeDataHandlePtr> heldData;
    NodePtr photos;
    NodePtr image;
    NodePtr text;
    NodePtr pdf;
    // Declared before the controller, so member destruction too would end the controller first.
    std::unique_ptr<PreviewPanelManager> manager = std::make_unique<PreviewPanelManager>();
    std::unique_ptr<MainWindowController> controller;
};

TEST_F(PreviewPaneTest, TheRowsFollowTheItemsKindAndOnlyADocumentWithAPreviewActionHasAButton)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    const auto folderItem = itemOf(photos);
    ASSERT_TRUE(folderItem);
    struct Case {
        const char* what;
        std::shared_ptr<Pontrel::NodeItem> item;
        Titles titles;
        std::string type;
    };
    // An empty type means that the item's own fileType is expected. The Location row appears for
    // the two nodes with a channel path, and the folder has none of the rows about a file.
    const Case cases[] = {
        {"folder", folderItem, {"Name", "Type", "Location"}, "Folder"},
        {"downloaded image", itemOf(image), {"Name", "Type", "Location", "Size", "Modified", "Download"}, ""},
        {"document without a location", itemOf(text), {"Name", "Type", "Size", "Modified", "Download"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pane = show(c.item);
        ASSERT_TRUE(pane);
        EXPECT_EQ(paneTitles(*pane), c.titles);
        EXPECT_EQ(pane->properties()[0]->propertyValue(), c.item->name());
        EXPECT_EQ(pane->properties()[1]->propertyValue(), c.type.empty() ? c.item->fileType() : c.type);
        // Only the location breaks inside its words.
        for (const auto& row : pane->properties()) {
            // Compares two truth values, so it fails both when Location does not break inside
            // words and when another row does.
            EXPECT_EQ(row->breakWords(), row->propertyTitle() == "Location") << row->propertyTitle();
        }
    }
    // The folder has no preview action: no button, and no height for them.
    const auto folderPane = show(folderItem);
    EXPECT_TRUE(folderPane->actionButtons().empty());
    // The empty button area takes no room, so the rows are not pushed down by it.
    EXPECT_EQ(folderPane->actionsView()->height(), 0);
}

TEST_F(PreviewPaneTest, TheLayoutFollowsTheSideAndTheSameItemObjectKeepsItsPane)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    const auto item = itemOf(image);
    const auto pane = show(item);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->view()->parentWidget(), controller->previewScrollView->viewport());

    // A side much taller than the content, so the pane is stretched to the full 1500 and the rows
    // keep their own height.
    pane->setParentFrameSize(QSize(420, 1500));
    pane->reload();
    EXPECT_EQ(pane->valueColumnWidth(), 307);
    // The table is 40 narrower than the side: 420 gives 380. The same difference is checked again
    // further down after the window is resized.
    EXPECT_EQ(pane->tableHolder()->width(), 380);
    EXPECT_EQ(pane->view()->size(), QSize(420, 1500));
    EXPECT_EQ(pane->tableHolder()->height(), pane->tableHeight());
    // The long location, without spaces, wraps inside its words.
    ASSERT_EQ(pane->properties()[2]->propertyTitle(), "Location");
    // Row 0 holds a short name, so it serves as the measure for the wrapped row.
    EXPECT_GT(pane->heightOfRow(2), pane->heightOfRow(0));
    // Maps to the pane's coordinates, because the parts may sit in different parents and their own
    // y values could not be compared.
    const auto top = [&](QWidget* part) { return part->mapTo(pane->view(), QPoint(0, 0)).y(); };
    EXPECT_EQ(top(pane->tableHolder()), top(pane->actionsView()) + pane->actionsView()->height() + 20);

    // A short side: the pane is taller and the side scrolls.
    const int natural = 28 + pane->tableHeight() + pane->actionsView()->height()
                        + PreviewViewController::kThumbnailAreaHeight;
    // At 120 the side is shorter than the content, so the pane takes its natural height. At 1500
    // above it took the side's height, so the larger of the two applies.
    pane->setParentFrameSize(QSize(420, 120));
    pane->reload();
    EXPECT_EQ(pane->view()->height(), natural);
    // setParentFrameSize told just the pane, so the scroll view itself has to shrink before its
    // scroll bar gets a range.
    controller->previewScrollView->resize(420, 120);
    EXPECT_TRUE(pumpUntil([&] { return controller->previewScrollView->verticalScrollBar()->maximum() > 0; }));

    // The holder's size changes reach the pane, which takes the side's
    // size again.
    const QSize before = controller->previewScrollView->size();
    controller->window()->resize(1024, 900);
    EXPECT_TRUE(pumpUntil([&] {
        // The first condition waits for a real change, since the second could already hold at the
        // old size.
        return controller->previewScrollView->size() != before
               && pane->parentFrameSize() == controller->previewScrollView->size();
    }))
        << pane->parentFrameSize().width() << "x" << pane->parentFrameSize().height();
    EXPECT_EQ(pane->view()->width(), controller->previewScrollView->width());
    EXPECT_EQ(pane->tableHolder()->width(), controller->previewScrollView->width() - 40);

    // The same object again keeps the pane; another object for the node
    // makes a new one.
    EXPECT_EQ(show(item), pane);
    const auto again = show(itemOf(image));
    EXPECT_NE(again, pane);
    // The replaced pane is still held here, so it can be seen to have left the window and dropped
    // its timer.
    EXPECT_EQ(pane->view()->parentWidget(), nullptr);
    EXPECT_EQ(pane->downloadProgressTimer(), nullptr);
    // Cleared, then the same item builds its pane again.
    controller->previewItem(nullptr);
    EXPECT_FALSE(controller->previewScrollView->widget());
    // The pane held in again is still alive, so a new pane cannot happen to have its address and
    // the inequality means something.
    EXPECT_NE(show(item), again);
}

TEST_F(PreviewPaneTest, ADownloadedDocumentGetsItsThumbnailFromTheBackgroundQueueWithoutADataEvent)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    for (const NodePtr& each : {image, text, pdf}) {
        SCOPED_TRACE(each->getID().getHashCode());
        const auto pane = show(itemOf(each));
        ASSERT_TRUE(pane);
        // The held data makes this true at opening, with no event needed to get there.
        EXPECT_TRUE(pane->hideSpinnerIsOK()) << "ready when the pane opened";
        // The spinner shows even though the data is ready, because the thumbnail is still to be
        // drawn. isVisibleTo asks about the part inside its pane, whatever the state of the
        // window.
        EXPECT_TRUE(pane->spinnerContainer()->isVisibleTo(pane->view()));
        ASSERT_TRUE(pumpUntil([&] { return pane->thumbnailShown(); }));
        EXPECT_EQ(pane->thumbnailThread(), "Background");
        EXPECT_FALSE(pane->imageView()->pixmap().isNull());
        EXPECT_FALSE(pane->spinnerContainer()->isVisibleTo(pane->view()));
        EXPECT_FALSE(pane->spinner()->isAnimating());
        EXPECT_FALSE(pane->loadingPercent()->isVisibleTo(pane->view()));
        // The timer has stopped but still exists; a pane that was replaced gives a null timer
        // instead.
        EXPECT_FALSE(pane->downloadProgressTimer()->isActive());
    }
}

TEST_F(PreviewPaneTest, AFolderGetsItsIconAtTheFirstTickAndAnEndedPaneHearsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    // Made directly from the folder's node ID, without going through itemOf.
    const auto folderItem = NodeItemCore2::createWithPtr(NodeID::makeChannelNodeID(kFolder));
    const auto pane = show(folderItem);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->hideSpinnerIsOK());
    // Unlike a document's pane, a folder's shows no spinner from the start.
    EXPECT_FALSE(pane->spinnerContainer()->isVisibleTo(pane->view()));
    ASSERT_TRUE(pumpUntil([&] { return pane->thumbnailShown(); }));
    // One tick is enough, since a folder has no data to wait for.
    EXPECT_EQ(pane->handledTicks(), 1);

    // The next pane replaces it: its timers are gone and no event about
    // its node reaches it, while the new pane hears its own.
    const auto next = show(itemOf(text));
    // Remembered once the pane is replaced, so that any later tick would show.
    const int ticks = pane->handledTicks();
    EXPECT_EQ(pane->downloadProgressTimer(), nullptr);
    EXPECT_EQ(pane->spinnerHideTimer(), nullptr);
    raise(boost::make_shared<NodeEvents::NodeDataProcessed>(NodeItemCore2::nodeIDPtr(*folderItem)));
    raise(boost::make_shared<NodeEvents::NodeBrowseRequestFailed>(NodeItemCore2::nodeIDPtr(*folderItem), "gone"));
    // Raised last, about the node of the new pane. Waiting for it gives the two events before it
    // time to arrive before the old pane is checked.
    raise(boost::make_shared<NodeEvents::NodeDataProcessed>(text->getIDPtr()));
    ASSERT_TRUE(pumpUntil([&] { return next->handledNodeEvents() >= 1; }));
    EXPECT_EQ(pane->handledNodeEvents(), 0);
    EXPECT_EQ(pane->handledTicks(), ticks);
    // A failed browse that reached the old pane would have turned this text on.
    EXPECT_FALSE(pane->browseErrorText()->isVisibleTo(pane->view()));
}

TEST_F(PreviewPaneTest, ABundleWaitsForNoDataEventAndWithoutAPictureKeepsItsSpinner)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    // A folder node whose name makes it a bundle, which the assertion below confirms before the
    // test relies on it.
    const NodePtr bundle = folder(835, "Slides.key", kFolder);
    const auto item = itemOf(bundle);
    ASSERT_TRUE(item->isBundle());
    const auto pane = show(item);
    ASSERT_TRUE(pane);
    // No Location, as the node has no channel path, and no Download row either.
    EXPECT_EQ(paneTitles(*pane), (Titles{"Name", "Type", "Size", "Modified"}));
    EXPECT_TRUE(pane->spinnerContainer()->isVisibleTo(pane->view()));
    EXPECT_TRUE(pane->hideSpinnerIsOK());
    // The first tick goes on to the thumbnail; the bundle has no document
    // on the device to draw it from, so the spinner keeps turning.
    ASSERT_TRUE(pumpUntil([&] { return !pane->downloadProgressTimer()->isActive(); }));
    // The timer stopped after one tick and without a node event, so the pane did not wait for data
    // that would not come.
    EXPECT_EQ(pane->handledTicks(), 1);
    EXPECT_EQ(pane->handledNodeEvents(), 0);
    EXPECT_EQ(pane->loadingPercent()->text().toStdString(), "Creating Thumbnail...");
    EXPECT_TRUE(pane->loadingPercent()->isVisibleTo(pane->view()));
    // Lets the Background and Main queues run dry, so a thumbnail still on its way would have
    // arrived before the next check.
    drainNamedQueues();
    VelmorTest::drainQueues({Halvik::WorkQueues::Background(), Halvik::WorkQueues::Main()}, 30s);
    EXPECT_FALSE(pane->thumbnailShown());
    EXPECT_TRUE(pane->spinner()->isAnimating());
}

TEST_F(PreviewPaneTest, AQuickLookRequestOpensReloadsAndRetargetsTheWindowAndADeletionClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    const auto pane = show(itemOf(text));
    ASSERT_TRUE(pane);

    raise(boost::make_shared<ViewEvents::ShowQuickLookWindow>(text->getIDPtr()));
    ASSERT_TRUE(pumpUntil([&] { return manager->previewPanel() && manager->previewPanel()->isVisible(); }));
    // The reference is used through the rest of the test, across reloads and other items, because
    // the manager keeps one window.
    PreviewWindow& window = *manager->previewPanel();
    EXPECT_TRUE(controller->isPreviewController);
    ASSERT_TRUE(pumpUntil([&] { return manager->previewAdapter() != nullptr; }));
    // Held on purpose: while this adapter lives, a new one cannot take its address, so the
    // comparison further down shows a real replacement. It is let go before the deletion is
    // tested.
    auto first = manager->previewAdapter();
    const fs::path copy = first->previewItemURL();
    ASSERT_TRUE(fs::exists(copy));
    struct stat info {};
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    // The mask leaves the permission bits, and 0600 means that the owner alone can read and write
    // the copy.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // rfind from position 0 returns 0 just when the path begins with that folder.
    EXPECT_EQ(copy.string().rfind(DataPaths::getNonsecureFilePath().string(), 0), 0u) << copy;
    EXPECT_EQ(readFile(copy), "Agenda\n1. Budget\n2. Hiring\n");
    EXPECT_STREQ(window.shownKind(), "text");
    // The same pane serves as delegate and data source, so the window asks it both what to show
    // and where to zoom from.
    EXPECT_EQ(window.delegate(), pane);
    EXPECT_EQ(window.dataSource(), pane);
    EXPECT_EQ(pane->numberOfPreviewItems(window), 1);
    // The window zooms from the thumbnail.
    EXPECT_EQ(pane->sourceFrameOnScreenForPreviewItem(window, first),
              QRect(pane->imageView()->mapToGlobal(QPoint(0, 0)), pane->imageView()->size()));

    // Again: the window loads the item again, a new copy.
    raise(boost::make_shared<ViewEvents::ShowQuickLookWindow>(text->getIDPtr()));
    // Being visible proves nothing here, since the window was open already, so the change of
    // adapter is awaited.
    ASSERT_TRUE(pumpUntil([&] { return manager->previewAdapter() != first; }));
    EXPECT_TRUE(window.isVisible());

    // Another node: only the window's item follows.
    const Titles rows = paneTitles(*pane);
    raise(boost::make_shared<ViewEvents::ShowQuickLookWindow>(pdf->getIDPtr()));
    ASSERT_TRUE(pumpUntil([&] {
        const auto shown = manager->previewAdapter();
        // Nodes are compared by ID, because the window's item is not the object the test made. The
        // null checks cover the moment in which the adapter is being exchanged.
        return shown && shown->currentItem() && NodeItemCore2::nodeIDPtr(*shown->currentItem())->equals(pdf->getIDPtr());
    }));
    EXPECT_STREQ(window.shownKind(), "pdf");
    EXPECT_EQ(paneTitles(*pane), rows);
    EXPECT_EQ(pane->properties()[0]->propertyValue(), "Agenda.txt");

    // A pane off screen ignores the request.
    auto offScreen = std::make_shared<PreviewViewController>(itemOf(image), manager.get());
    // Asking for the view builds it, yet it is placed in no window, so the pane counts as off
    // screen.
    offScreen->view();
    const auto offItem = offScreen->item();
    // Without a place on the screen there is nothing to zoom from, so the rectangle is empty.
    EXPECT_EQ(offScreen->sourceFrameOnScreenForPreviewItem(window, first), QRect());
    // The window shows the PDF at this point, so its return to the text document proves that the
    // request was handled, by the pane on screen.
    raise(boost::make_shared<ViewEvents::ShowQuickLookWindow>(text->getIDPtr()));
    ASSERT_TRUE(pumpUntil([&] {
        const auto shown = manager->previewAdapter();
        return shown && shown->currentItem() && NodeItemCore2::nodeIDPtr(*shown->currentItem())->equals(text->getIDPtr());
    }));
    EXPECT_EQ(offScreen->item(), offItem);
    // This pane is not owned by the window, so the test ends it itself.
    offScreen->cleanup();

    // Deleting the node closes the window, which lets its copy go.
    first.reset();
    const fs::path last = manager->previewAdapter()->previewItemURL();
    ASSERT_TRUE(fs::exists(last));
    raise(boost::make_shared<NodeEvents::NodeDeleted>(text->getIDPtr()));
    ASSERT_TRUE(pumpUntil([&] { return !window.isVisible(); }));
    EXPECT_FALSE(controller->isPreviewController);
    // Reloading the closed window makes it drop its item, and the adapter's copy is deleted with
    // it.
    window.reloadData();
    EXPECT_FALSE(fs::exists(last));
    // The copy from the first request must be gone too, so neither replacing the item nor closing
    // the window leaves a file behind.
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(PreviewPaneTest, TheThumbnailsClickPreviewsADocumentAndItsDoubleClickOpensItButNotAFolder)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    // Sets up the external editor used by this test; the file named by received appears once a
    // document has been opened in it.
    editorDoes("exit 0");
    // Both actions are called on the folder and must do nothing. That is checked further down,
    // after the document's preview has given an opened folder time to show.
    const auto folderPane = show(itemOf(photos));
    folderPane->openAction(folderPane->imageView());
    folderPane->showQuickLookAction(nullptr);

    const auto pane = show(itemOf(text));
    // The text document has a preview action, and it gives exactly one button.
    ASSERT_EQ(pane->actionButtons().size(), 1u);
    pane->showQuickLookAction(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return manager->previewPanel() && manager->previewPanel()->isVisible(); }));
    ASSERT_TRUE(manager->previewAdapter());
    EXPECT_TRUE(NodeItemCore2::nodeIDPtr(*manager->previewAdapter()->currentItem())->equals(text->getIDPtr()));
    EXPECT_FALSE(fs::exists(received)) << "the folder was opened";

    // Opening goes to the editor and not to the preview window, so the editor's file is what the
    // test waits for.
    pane->openAction(pane->imageView());
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(received); }));
    EXPECT_NE(readFile(received).find("Agenda.txt"), std::string::npos) << readFile(received);
    // Closes the preview window, then ends the editing begun by the open action, so neither is
    // left for the teardown.
    manager->togglePreviewPanel();
    store->getEditingManager()->cleanupDocument(text->getIDPtr());
}

// Server folders: the pane waits for the browse of its node, which the
// loopback server holds or refuses.
class PreviewPaneBrowseTest : public LoggedInLoopbackTest {
protected:
    // The folder numbers are repeated as text in the listing keys and in the scripted failures in
    // SetUp, so they have to change together.
    static constexpr NodeID::value_t kHeld = 7401;
    static constexpr NodeID::value_t kBroken = 7402;
    static constexpr NodeID::value_t kBrowsedText = 7404;
    static constexpr NodeID::value_t kSyncedText = 7405;
    static constexpr const char* kBrowsedBytes = "Notes of the harbour walk\n";

    // A text document in the held folder, as the server lists it.
    static std::string browsedRecord(NodeID::value_t id, const std::string& name)
    {
        // The size is taken from the bytes the server will deliver, 26 here, so record and
        // download agree.
        return nlohmann::json{{"id", id},
                              {"name", name},
                              {"nodeType", "FILE"},
                              {"channelPath", "Held"},
                              {"contentType", "text/plain"},
                              {"size", std::to_string(std::string(kBrowsedBytes).size())},
                              {"binaryLastModifiedTime", 1709633700000LL}}
            .dump();
    }

    void SetUp() override
    {
        useShippedResources();
        Pontrel::InteropInit::load();
        browse.setListing("SourceLocations", {BrowseModel::folder(kHeld, "Held"), BrowseModel::folder(kBroken, "Broken")});
        browse.setListing("ChannelNode/7401", {BrowseModel::folder(7403, "Inside"),
                                               browsedRecord(kBrowsedText, "Notes.txt"),
                                               browsedRecord(kSyncedText, "Synced.txt")});
        files.setDocument(kBrowsedText, kBrowsedBytes);
        files.setDocument(kSyncedText, kBrowsedBytes);
        // Three failures are queued, so up to three requests in a row for this folder are refused.
        browse.scriptFailures("ChannelNode/7402", {500, 500, 500}, "The folder could not be read");
        serverPolicy.setMember("allowServerBrowse", "true");
        qtApplication();
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        source = store->getBrowseSource();
        ASSERT_TRUE(source);
        // The source locations listed, so the folders' nodes are known.
        const NodeIDPtr all = BrowseSource::getBrowseSourceLocationsID().clone();
        // The first call starts the listing. The loop below repeats it until the list is there and
        // holds both folders, Held and Broken.
        source->listChildrenFor(*all);
        ASSERT_TRUE(pumpQtUntil([&] {
            const NodeIDListPtr list = source->listChildrenFor(*all);
            return list && list->size() == 2;
        }));
        controller = std::make_unique<MainWindowController>();
        controller->setPreviewPanelManager(manager.get());
        controller->window()->resize(1024, 768);
        controller->hideLoginScreenAnimated(false);
        controller->showWindow();
    }

    void TearDown() override
    {
        // A held browse or a closed gate would keep requests waiting, so both are opened before
        // the wait for the running transfers.
        browse.release();
        files.openGate();
        // Before the manager, to which the controller has a plain pointer.
        controller.reset();
        manager.reset();
        waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
        drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, 30s);
        TransferRegistry::sharedInstance().joinEnded();
    }

    std::shared_ptr<PreviewViewController> showFolder(NodeID::value_t id)
    {
        // Uses the browse class of the node ID, so the item stands for the server's folder and not
        // for a synced channel node.
        const auto item = NodeItemCore2::createWithPtr(NodeID::make(NodeClasses::BrowseChannelNode, id));
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT.
        EXPECT_TRUE(item && item->isBrowseNode() && item->shouldShowPreview());
        controller->previewItem(item);
        return controller->sharedPreviewController;
    }

    BrowseModel browse{server, LoggedInLoopbackTest::model};
    SecurityPolicyModel serverPolicy{server, LoggedInLoopbackTest::model};
    FileDownloadModel files{server, LoggedInLoopbackTest::model};
    BrowseSourcePtr source;
    std::unique_ptr<PreviewPanelManager> manager = std::make_unique<PreviewPanelManager>();
    std::unique_ptr<MainWindowController> controller;
};

TEST_F(PreviewPaneBrowseTest, AHeldBrowseShowsNothingForASecondThenTheStatusUntilItSucceeds)
{
    // Held before the pane opens, so the browse cannot finish during the quiet time.
    browse.hold();
    QElapsedTimer opened;
    // Started before the pane is made, so the measured time is at least as long as the pane's own
    // delay.
    opened.start();
    const auto pane = showFolder(kHeld);
    ASSERT_TRUE(pane);
    // Nothing shows yet: the spinner may not be hidden before its delay has run, and the status
    // text is not visible either.
    EXPECT_FALSE(pane->hideSpinnerIsOK());
    EXPECT_FALSE(pane->loadingPercent()->isVisibleTo(pane->view()));
    source->listChildrenFor(*NodeID::make(NodeClasses::BrowseChannelNode, kHeld));
    // Makes sure that the request has reached the server and is waiting there, so what follows is
    // seen during a browse and not before it.
    ASSERT_TRUE(pumpQtUntil([&] { return browse.waitingHeld(); }));

    ASSERT_TRUE(pumpQtUntil([&] { return pane->loadingPercent()->isVisibleTo(pane->view()); }));
    EXPECT_GE(opened.elapsed(), PreviewViewController::kSpinnerDelayMs);
    EXPECT_TRUE(pane->hideSpinnerIsOK());
    EXPECT_FALSE(pane->thumbnailShown());
    // The timer goes on while the browse is open, which is how the pane can move on after the
    // release.
    EXPECT_TRUE(pane->downloadProgressTimer()->isActive());

    browse.release();
    ASSERT_TRUE(pumpQtUntil([&] { return pane->thumbnailShown(); }));
    EXPECT_FALSE(pane->loadingPercent()->isVisibleTo(pane->view()));
    EXPECT_FALSE(pane->browseErrorText()->isVisibleTo(pane->view()));
}

TEST_F(PreviewPaneBrowseTest, ARefusedBrowseShowsTheErrorText)
{
    const auto pane = showFolder(kBroken);
    ASSERT_TRUE(pane);
    source->listChildrenFor(*NodeID::make(NodeClasses::BrowseChannelNode, kBroken));
    ASSERT_TRUE(pumpQtUntil([&] { return pane->browseErrorText()->isVisibleTo(pane->view()); }));
    // The pane shows its own fixed text and not the message that the server sent with the failure.
    EXPECT_EQ(pane->browseErrorText()->text().toStdString(), "Could not download file");
    // After a refusal the pane stops polling and spinning, so the error is its final state.
    EXPECT_FALSE(pane->downloadProgressTimer()->isActive());
    EXPECT_FALSE(pane->spinner()->isAnimating());
    EXPECT_FALSE(pane->loadingPercent()->isVisibleTo(pane->view()));
    EXPECT_FALSE(pane->thumbnailShown());
}

// Documents reached through the browse tree, as the left menu's Browse
// Network lists them, one only on the server and one synced to the device
// already: once the data is on the device the pane shows the thumbnail and
// rows, and the preview window gets a plain copy.
TEST_F(PreviewPaneBrowseTest, ABrowsedDocumentShowsItsThumbnailAndGivesThePreviewWindowACopy)
{
    // The synced one's data is on the device under its channel identity;
    // the server answers no download meanwhile.
    const auto synced = boost::make_shared<Node>(*NodeID::makeChannelNodeID(kSyncedText),
                                                 JsonWrapper(browsedRecord(kSyncedText, "Synced.txt")), session);
    // The channel ID and the browse ID share the number 7405, so the data stored under one can be
    // found for the item of the other.
    store->getNodeIndex()->writeNode(synced, NodeIndex::NoMetadataMerge(), true);
    NodeDataHandlePtr syncedData = store->getNodeDataFactory()->getNodeData(*synced);
    ASSERT_TRUE(syncedData);
    // Has to be finished before the gate is closed in the loop, as this download would otherwise
    // wait behind it.
    ASSERT_TRUE(pumpQtUntil([&] { return syncedData->getData()->isFilePresent(); }, 60s));

    const auto root = Pontrel::NodeItem::sourceLocationRootItem();
    ASSERT_TRUE(root);
    // Reads the children again on each pass, since they arrive while the loop pumps. When the time
    // runs out it records a failure with the title and returns null, which the callers assert on.
    const auto childTitled = [](const std::shared_ptr<Pontrel::NodeItem>& parent, const std::string& title) {
        std::shared_ptr<Pontrel::NodeItem> found;
        EXPECT_TRUE(pumpQtUntil([&] {
            for (const auto& child : parent->children()) {
                if (child->title() == title) {
                    found = child;
                }
            }
            return found != nullptr;
        })) << title;
        return found;
    };
    const auto held = childTitled(root, "Held");
    ASSERT_TRUE(held);

    struct Case {
        const char* title;
        bool synced;
    };
    // The synced document comes first with the gate closed, so its thumbnail cannot come from a
    // download. The gate then opens for the one that is still on the server.
    for (const Case& each : {Case{"Synced.txt", true}, Case{"Notes.txt", false}}) {
        SCOPED_TRACE(each.title);
        if (each.synced) {
            files.closeGate();
        } else {
            files.openGate();
        }
        const auto document = childTitled(held, each.title);
        ASSERT_TRUE(document);
        ASSERT_TRUE(document->isBrowseNode() && document->isFile() && document->shouldShowPreview());

        controller->previewItem(document);
        const auto pane = controller->sharedPreviewController;
        ASSERT_TRUE(pane);
        // On failure the status text is printed, which tells the step at which the pane stopped.
        ASSERT_TRUE(pumpQtUntil([&] { return pane->thumbnailShown(); }, 60s))
            << pane->loadingPercent()->text().toStdString();
        EXPECT_FALSE(pane->loadingPercent()->isVisibleTo(pane->view()));
        // A browsed document has a location but no Download row, unlike the synced documents of
        // the other fixture.
        EXPECT_EQ(paneTitles(*pane), (Titles{"Name", "Type", "Location", "Size", "Modified"}));
        for (const auto& row : pane->properties()) {
            EXPECT_FALSE(row->propertyValue().empty()) << row->propertyTitle();
        }

        // The pane's preview action, as the user asks for the window.
        EventBus::sharedInstance().raise(
            boost::make_shared<ViewEvents::ShowQuickLookWindow>(NodeItemCore2::nodeIDPtr(*document)),
            DispatchType::WorkerThread);
        ASSERT_TRUE(pumpQtUntil([&] { return manager->previewPanel() && manager->previewPanel()->isVisible(); }));
        ASSERT_TRUE(pumpQtUntil([&] { return manager->previewAdapter() != nullptr; }));
        const auto adapter = manager->previewAdapter();
        ASSERT_FALSE(adapter->previewItemURL().empty());
        EXPECT_EQ(readFile(adapter->previewItemURL()), kBrowsedBytes);
        EXPECT_EQ(adapter->previewItemTitle(), each.title);
        EXPECT_STREQ(manager->previewPanel()->shownKind(), "text");
        // Closes the window, so that the next case waits for one that was opened anew.
        manager->togglePreviewPanel();
    }
}

// On a private X server (started before the application): the pane with
// its thumbnail in the signed-in window, and the preview window it feeds.
class PreviewPaneOnX11 : protected XvfbFirst, public PreviewPaneTest {
protected:
    // XvfbFirst is the earlier base, so its server is up before this constructor asks for an
    // application on xcb.
    PreviewPaneOnX11() : PreviewPaneTest("xcb") {}
};

// A text document's pane: its thumbnail a page with the first lines
// wrapped on it, every title and value whole.
TEST_F(PreviewPaneOnX11, ATextDocumentShowsAPageOfItsFirstLines)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    const std::string paragraph = "The harbour board met on the third of the month to settle the budget for the "
                                  "eastern quay extension, the timetable of the works and who answers for them.";
    // The paragraph appears twice, with an empty line between, so there is more text than a few
    // wrapped lines can hold.
    const NodePtr minutes = document(838, "Board minutes of the third.txt", kFolder, paragraph + "\n\n" + paragraph,
                                     Open, "text/plain");
    ASSERT_NO_FATAL_FAILURE(download(minutes));
    heldData.push_back(store->getNodeDataFactory()->getNodeData(*minutes));
    const auto item = itemOf(minutes);
    ASSERT_TRUE(pumpUntil([&] { return item->dataIsReady(); }));
    // The window is on screen before the pane opens, so the layout is that of a real window.
    ASSERT_TRUE(pumpQtUntilExposed(*controller->window()));
    const auto pane = show(item);
    ASSERT_TRUE(pumpUntil([&] { return pane->thumbnailShown(); }));

    const QImage thumbnail = pane->imageView()->pixmap().toImage();
    ASSERT_FALSE(thumbnail.isNull());
    // Each paragraph is one long line in the file, so five runs of ink can come just from
    // wrapping.
    EXPECT_GE(inkedLineRuns(thumbnail), 5) << "the first lines, wrapped";
    // A page upright in the square: clear at its sides, white paper inside.
    const int side = thumbnail.height();
    // Samples 2 pixels in from the left edge at half the height; the line below does the same from
    // the right. Both must be fully clear, as the page is narrower than the picture.
    EXPECT_EQ(thumbnail.pixelColor(2, side / 2).alpha(), 0);
    EXPECT_EQ(thumbnail.pixelColor(thumbnail.width() - 3, side / 2).alpha(), 0);
    // In the middle, 3 pixels below the top, the page must already be there, so it reaches nearly
    // to the upper edge.
    EXPECT_EQ(thumbnail.pixelColor(thumbnail.width() / 2, 3), QColor(Qt::white));

    for (const QLabel* title : pane->titleCells()) {
        if (title->isVisible()) {
            // A title wider than its label would be cut off, so the width of its text is measured
            // in the label's own font.
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
                << title->text().toStdString();
        }
    }
    // Runs pending layout and paint events, so the two pictures show the finished pane.
    QApplication::processEvents();
    EXPECT_FALSE(grabTestPng(*controller->window(), "preview-pane-text-document").empty());
    EXPECT_FALSE(grabTestPng(*pane->view(), "preview-pane-text-document-alone").empty());
}

TEST_F(PreviewPaneOnX11, ThePaneWithItsThumbnailAndThePreviewWindow)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_TRUE(pumpQtUntilExposed(*controller->window()));
    const auto pane = show(itemOf(image));
    ASSERT_TRUE(pumpUntil([&] { return pane->thumbnailShown(); }));
    EXPECT_FALSE(grabTestPng(*controller->window(), "preview-pane-thumbnail").empty());
    EXPECT_FALSE(grabTestPng(*pane->view(), "preview-pane-alone").empty());

    raise(boost::make_shared<ViewEvents::ShowQuickLookWindow>(image->getIDPtr()));
    ASSERT_TRUE(pumpUntil([&] { return manager->previewPanel() && manager->previewPanel()->isVisible(); }));
    PreviewWindow& window = *manager->previewPanel();
    ASSERT_TRUE(pumpQtUntilExposed(window));
    // The window can be visible before the image is in it, so the kind of content is awaited
    // before the picture is taken.
    ASSERT_TRUE(pumpUntil([&] { return std::string(window.shownKind()) == "image"; }));
    EXPECT_FALSE(grabTestPng(window, "preview-pane-window").empty());
    manager->togglePreviewPanel();

    // A bundle has no picture to draw: its spinner keeps turning over the
    // status.
    const auto waiting = show(itemOf(folder(835, "Slides.key", kFolder)));
    // Once the timer has stopped, the pane is past its tick and shows the thumbnail status, so the
    // picture is taken in a settled state.
    ASSERT_TRUE(pumpUntil([&] { return !waiting->downloadProgressTimer()->isActive(); }));
    EXPECT_FALSE(grabTestPng(*waiting->view(), "preview-pane-spinner").empty());
}

} // namespace
