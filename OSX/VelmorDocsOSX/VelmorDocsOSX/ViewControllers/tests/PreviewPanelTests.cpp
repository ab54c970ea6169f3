// The preview window over a real store logged in to the loopback server: a
// stand-in for the preview pane supplies one adapter per showing, the
// panel manager decides from the node's policy what the user may do, and
// opening goes to the recording default application of a scratch desktop.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemOpenTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/tests/PreviewTestDocuments.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/BlockingView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PdfPagesView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "TestSupport/ProcessMemory.h"

#include <QtGui/QKeySequence>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>

#include <cstdlib>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The preview pane's part: the controller that takes charge of the window
// makes itself its data source, one fresh adapter per request.
class PreviewPaneStandIn : public PreviewWindowController,
                           public PreviewWindowDataSource,
                           public std::enable_shared_from_this<PreviewPaneStandIn> {
public:
    bool acceptsPreviewPanelControl(PreviewWindow&) override { return true; }
    void beginPreviewPanelControl(PreviewWindow& window) override
    {
        ++begun;
        // The window is handed a weak pointer, so being its data source does not keep this object
        // alive. weak_from_this() yields an empty pointer unless a shared_ptr already owns the
        // object, which is why the fixture builds the pane with make_shared.
        window.setDataSource(weak_from_this());
    }
    void endPreviewPanelControl(PreviewWindow& window) override
    {
        ++ended;
        window.setDataSource({});
    }
    // Without an item the panel is told there is nothing to show, so resetting item takes effect
    // at the next load.
    std::int64_t numberOfPreviewItems(PreviewWindow&) override { return item ? 1 : 0; }
    // The index is ignored because the count above is at most one.
    std::shared_ptr<QVPreviewAdapter> previewItemAtIndex(PreviewWindow&, std::int64_t) override
    {
        return QVPreviewAdapter::initWithNodeItem(item);
    }

    std::shared_ptr<Pontrel::NodeItem> item;
    // Calls to begin and end are counted, so a test can tell one change of control from a repeated
    // one.
    int begun = 0;
    int ended = 0;
};

// A listening loopback port that counts who connected (never answers).
class ListeningPort {
public:
    ListeningPort()
    {
        // Non-blocking, so that connected() can be polled from an event loop without waiting for a
        // client.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in address is still zero here, which lets the kernel pick a free one;
        // getsockname then reads back the choice. If a step fails the rest are skipped and port_
        // stays 0, which callers must check before relying on the port.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(fd_, 8) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~ListeningPort()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int port() const { return port_; }
    // Takes at most one waiting client per call and closes it at once. With nobody waiting accept4
    // returns -1 and the count stays as it was, so after one connection the answer remains true on
    // later calls.
    bool connected()
    {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            ::close(client);
            ++connections_;
        }
        return connections_ > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int connections_ = 0;
};

// The fixture's members are set up before the constructor body runs, so the old XDG_CACHE_HOME is
// read before the scratch directory replaces it. Tests go through preview(), which ends with the
// window open on a freshly downloaded document.
class PreviewPanelTest : public NodeItemOSXOpenTest {
protected:
    explicit PreviewPanelTest(const char* platform = "offscreen") : NodeItemOSXOpenTest(platform)
    {
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        // The recording application appends its first argument and a newline to the launches file,
        // so each launch adds one line for launchCount() to count.
        editorDoes("printf '%s\\n' \"$1\" >> \"" + launches.string() + "\"");
    }
    ~PreviewPanelTest() override
    {
        // The manager goes while XDG_CACHE_HOME still names the scratch directory; left to the
        // member destructors, it would go after the variable is restored.
        manager.reset();
        if (hadCache) {
            setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
        } else {
            // A variable that was unset is unset again, since an empty value is not the same state
            // to code that reads it with getenv.
            unsetenv("XDG_CACHE_HOME");
        }
    }

    // A downloaded document of the channel, previewed in the open window.
    PreviewWindow& preview(NodeID::value_t id, const std::string& title, const std::string& bytes,
                           const std::string& contentType, int channel = Open)
    {
        const NodePtr node = document(id, title, kFolder, bytes, channel, contentType);
        download(node);
        // The item must be in place before the window is shown, because the pane answers the
        // window's requests from it.
        pane->item = itemOf(node);
        PreviewWindow& window = *manager->previewPanel(true);
        window.setController(pane);
        // Toggling flips the state, so a window left open by an earlier call is hidden first and
        // the toggle below is a showing in either case. In the first test, document 811 arrives
        // while 810 is still on screen: hide, then show with the new item.
        if (window.isVisible()) {
            manager->togglePreviewPanel();
        }
        manager->togglePreviewPanel();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(pumpQtUntilExposed(window));
        return window;
    }

    // The number of launches the default application recorded.
    std::size_t launchCount() const
    {
        // The file first appears with the first launch, so a missing file means zero launches and
        // not an error.
        if (!fs::exists(launches)) {
            return 0;
        }
        const std::string text = readFile(launches);
        return std::size_t(std::count(text.begin(), text.end(), '\n'));
    }

    // The centre of the preview area in the window's own coordinates, as needed for events sent to
    // the window handle and for childAt().
    static QPoint centreOf(PreviewWindow& window)
    {
        QWidget* area = window.previewArea();
        return area->mapTo(&window, area->rect().center());
    }

    TempDir cache;
    // Declared before oldCache, whose initialiser reads it; members are initialised in the order
    // of declaration.
    bool hadCache = std::getenv("XDG_CACHE_HOME") != nullptr;
    std::string oldCache = hadCache ? std::getenv("XDG_CACHE_HOME") : "";
    fs::path launches = xdg.root() / "launches";
    std::shared_ptr<PreviewPaneStandIn> pane = std::make_shared<PreviewPaneStandIn>();
    std::unique_ptr<PreviewPanelManager> manager = std::make_unique<PreviewPanelManager>();
};

TEST_F(PreviewPanelTest, AForbiddenDocumentTakesNoInputAndAnAllowedOneOpensFromOpenAndADoubleClick)
{
    // A fatal failure inside a helper only leaves the helper; the wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    PreviewWindow& window = preview(810, "Closed notes.txt", "secret line one\nsecret line two\n", "text/plain", Closed);
    ASSERT_STREQ(window.shownKind(), "text");
    EXPECT_FALSE(manager->allowOpenIn());
    // isVisibleTo() asks whether the button would show if the window did, so the result depends on
    // the button being hidden and not on the state of the window.
    EXPECT_FALSE(window.openButton()->isVisibleTo(&window));
    EXPECT_EQ(window.titleLabel()->text().toStdString(), pane->item->displayName());
    EXPECT_TRUE(window.titleLabel()->isVisibleTo(&window));

    // Clicks, a drag over the text, keys and double clicks reach only the
    // overlay.
    QWindow* handle = window.windowHandle();
    const QPoint centre = centreOf(window);
    auto* text = window.previewArea()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    // The events go to the window handle, so Qt itself picks the widget under the pointer or with
    // the focus. Sent straight to the text widget they would bypass the overlay and prove nothing
    // about it. The drag runs 400 pixels across and 300 down.
    QTest::mousePress(handle, Qt::LeftButton, {}, centre - QPoint(200, 150));
    QTest::mouseMove(handle, centre + QPoint(200, 150));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, centre + QPoint(200, 150));
    QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(handle, Qt::Key_C, Qt::ControlModifier);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, centre);
    // Either the drag or Ctrl+A would have left a selection had it reached the text.
    EXPECT_FALSE(text->textCursor().hasSelection());
    EXPECT_EQ(QApplication::focusWidget(), manager->blockingView());

    // Allowed: the Open button, then a double click, each launch once.
    PreviewWindow& allowed = preview(811, "Open notes.txt", "open line\n", "text/plain", Open);
    ASSERT_TRUE(manager->allowOpenIn());
    ASSERT_TRUE(allowed.openButton()->isVisibleTo(&allowed));
    allowed.openButton()->click();
    // The launch is recorded by another program, so the count is waited for while events are
    // processed.
    ASSERT_TRUE(pumpUntil([&] { return launchCount() == 1; }));
    QTest::mouseDClick(allowed.windowHandle(), Qt::LeftButton, {}, centreOf(allowed));
    EXPECT_TRUE(pumpUntil([&] { return launchCount() == 2; }));
    // One launch from the button and one from the double click make two; a launch from the earlier
    // double click on the forbidden document would add a third line.
    EXPECT_EQ(launchCount(), 2u) << "the forbidden document was launched";
    // The pane's item is by now the allowed document, the one that was opened, so it is this
    // document's editing state that gets cleaned up.
    if (const auto node = NodeItemCore2::nodePtr(*pane->item)) {
        store->getEditingManager()->cleanupDocument(node->getIDPtr());
    }
}

TEST_F(PreviewPanelTest, TheOverlayFollowsResizesOnTopAndTogglingTwiceClosesAndReleasesTheCopy)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    PreviewWindow& window = preview(812, "Figures.txt", "1 2 3\n", "text/plain");
    EXPECT_EQ(pane->begun, 1);
    // Kept as a string, since the adapter that could supply the path is gone by the time the file
    // is checked again.
    const std::string copy = manager->previewAdapter()->previewItemURL();
    ASSERT_TRUE(fs::exists(copy));

    for (const QSize size : {QSize(900, 700), QSize(420, 300)}) {
        window.resize(size);
        // The overlay's geometry is compared with the preview area's rectangle moved into window
        // coordinates, so both position and size must follow.
        const auto covered = [&] {
            QWidget* area = window.previewArea();
            return manager->blockingView()->geometry() == QRect(area->mapTo(&window, QPoint()), area->size());
        };
        // Layout after a resize may need a turn of the event loop, so the match is waited for and
        // not read at once.
        EXPECT_TRUE(pumpQtUntil(covered)) << size.width();
        // childAt() returns the topmost child at a point, so this checks the stacking order, which
        // equal geometry alone would not show.
        EXPECT_EQ(window.childAt(centreOf(window)), manager->blockingView());
    }

    manager->togglePreviewPanel();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(pane->ended, 1);
    // The pane lets the item go; the window's last adapter goes with the
    // next load.
    pane->item.reset();
    window.reloadData();
    EXPECT_FALSE(manager->previewAdapter());
    EXPECT_FALSE(fs::exists(copy));
    // The copy has a directory of its own, which must go with it.
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
}

TEST_F(PreviewPanelTest, EscapeAndTheCloseKeysPutTheWindowAwayAndReleaseTheCopy)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The pane and its counters live through both passes, so the expected number of endings grows:
    // 1 after Escape, 2 after Ctrl+W.
    int shown = 0;
    for (const Key& key : {Key{Qt::Key_Escape, Qt::NoModifier}, Key{Qt::Key_W, Qt::ControlModifier}}) {
        SCOPED_TRACE(QKeySequence(key.key | key.modifiers).toString().toStdString());
        PreviewWindow& window = preview(812, "Figures.txt", "1 2 3\n", "text/plain");
        ++shown;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const std::string copy = manager->previewAdapter()->previewItemURL();
        ASSERT_TRUE(fs::exists(copy));
        // Where the key lands: the overlay, which takes every key it is
        // sent, when it has the focus.
        QWidget* focus = QApplication::focusWidget();
        // With no focus widget the key goes to the overlay directly, so the close keys are still
        // tried.
        QTest::keyClick(focus ? focus : manager->blockingView(), key.key, key.modifiers);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(pane->ended, shown);
        EXPECT_FALSE(manager->previewAdapter());
        pane->item.reset();
        // The test lets its own reference to the item go first, then gives the event loop time to
        // finish the removal.
        EXPECT_TRUE(pumpQtUntil([&] { return !fs::exists(copy); })) << copy;
    }
}

TEST_F(PreviewPanelTest, APdfShowsItsFirstPageAndAMailPageRunsNothingAndLoadsNothingRemote)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    PreviewWindow& window = preview(813, "Figures.pdf", previewTestPdf(), "application/pdf");
    ASSERT_STREQ(window.shownKind(), "pdf");
    auto* pages = window.previewArea()->findChild<PdfPagesView*>();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->pageCount(), 1);
    const QImage page = pages->renderedPage(0);
    ASSERT_FALSE(page.isNull());
    // The test page is black at a quarter of its width and height and white at three quarters, so
    // a blank page or one turned upside down fails one of the two samples.
    EXPECT_EQ(page.pixelColor(page.width() / 4, page.height() / 4), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(page.width() * 3 / 4, page.height() * 3 / 4), QColor(Qt::white));

    ListeningPort remote;
    // Without a real port the later check that nobody connected would pass for the wrong reason.
    ASSERT_NE(remote.port(), 0);
    const std::string html = "<html><body><p>Quarterly figures attached</p>"
                             "<script>document.write('script ran');</script>"
                             "<img src=\"http://127.0.0.1:" + std::to_string(remote.port()) + "/pixel.png\">"
                             "<a href=\"http://127.0.0.1:" + std::to_string(remote.port()) + "/\">link</a>"
                             "</body></html>";
    PreviewWindow& mail = preview(814, "Message.html", html, "text/html");
    ASSERT_STREQ(mail.shownKind(), "html");
    auto* browser = mail.previewArea()->findChild<QTextBrowser*>();
    ASSERT_TRUE(browser);
    EXPECT_NE(browser->toPlainText().indexOf("Quarterly figures attached"), -1);
    // The words stand in the script's source as well, so this fails both if the script runs and if
    // its source is shown as text.
    EXPECT_EQ(browser->toPlainText().indexOf("script ran"), -1);
    // Grabbing paints the window, so an image fetched only when drawn would be requested before
    // the port is checked.
    EXPECT_FALSE(mail.grab().isNull());
    // Navigates the browser straight to the remote address, going further than the image and link
    // in the page do by themselves.
    browser->setSource(QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(remote.port()) + "/")));
    // The expected outcome is a timeout: the condition stays false, so a passing run spends the
    // full two seconds here.
    EXPECT_FALSE(pumpQtUntil([&] { return remote.connected(); }, 2s));

    // Desktop thumbnails are kept under XDG_CACHE_HOME, which is the scratch directory, so a
    // thumbnail made of a document would turn up here.
    EXPECT_FALSE(fs::exists(cache.path() / "thumbnails"));
}

// Whether a descriptor of this process still holds the file (removed or
// not: a removed file's data stays on the disk while it is open).
bool heldOpen(const std::string& path)
{
    DIR* const fds = ::opendir("/proc/self/fd");
    bool held = false;
    // If the directory cannot be opened the loop does not run and the answer is false.
    while (dirent* entry = fds ? ::readdir(fds) : nullptr) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink() adds no terminating zero, so the length it returns bounds the string. Entries
        // that are not links, such as the dot entries, give -1 and are skipped.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        // A prefix match, because Linux appends " (deleted)" to the target once the file is
        // removed: "/tmp/a/x.txt (deleted)" still counts for "/tmp/a/x.txt". The path must not be
        // empty, as an empty prefix matches every target.
        if (length > 0 && std::string(target, std::size_t(length)).rfind(path, 0) == 0) {
            held = true;
        }
    }
    if (fds) {
        ::closedir(fds);
    }
    return held;
}

// Hidden by the manager or closed from its title bar, the window lets its
// item go: the decrypted copy leaves the disk, nothing keeps it open, and
// the next showing makes a copy again.
TEST_F(PreviewPanelTest, ClosingTheWindowRemovesTheDecryptedCopy)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    struct Case {
        const char* what;
        NodeID::value_t id;
        const char* title;
        std::string bytes;
        const char* type;
        // Chooses the way of hiding: true toggles through the manager, false closes the window
        // itself as its title bar would.
        bool byManager;
    };
    const Case cases[] = {
        {"text, hidden by the manager", 830, "Salaries.txt", "Dana 1000\n", "text/plain", true},
        {"text, closed", 831, "Salaries 2.txt", "Dana 1000\n", "text/plain", false},
        {"pdf, closed", 832, "Salaries.pdf", previewTestPdf(), "application/pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewWindow& window = preview(c.id, c.title, c.bytes, c.type);
        ASSERT_TRUE(manager->previewAdapter());
        const std::string copy = manager->previewAdapter()->previewItemURL();
        ASSERT_TRUE(fs::exists(copy));
        if (c.byManager) {
            manager->togglePreviewPanel();
        } else {
            ASSERT_TRUE(window.close());
        }
        EXPECT_FALSE(window.isVisible());
        // The pane still holds its item here, unlike in the tests above, so the release has to
        // come from hiding the window. The file checks below do not pump events: the copy must be
        // gone as soon as the window is hidden.
        EXPECT_FALSE(manager->previewAdapter());
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
        // The view's reader goes when the event loop deletes it.
        EXPECT_TRUE(pumpQtUntil([&] { return !heldOpen(copy); }));
    }

    // The same manager and window are used after three closings, which shows that releasing the
    // adapter does not stop a later showing.
    PreviewWindow& again = preview(833, "Salaries 3.txt", "Dana 1000\n", "text/plain");
    ASSERT_TRUE(manager->previewAdapter());
    EXPECT_TRUE(fs::exists(manager->previewAdapter()->previewItemURL()));
    EXPECT_STREQ(again.shownKind(), "text");
}

// A small file of thousands of pages: showing it takes little memory, and
// scrolling far down draws the pages scrolled to.
TEST_F(PreviewPanelTest, ALongPdfRendersOnlyThePagesInSight)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    constexpr int pages = 2500;
    const std::string pdf = previewTestLongPdf(pages);
    // Keeps the file's own bytes small beside the memory limits below, so those limits measure
    // rendering.
    ASSERT_LT(pdf.size(), 2u * 1024 * 1024);
    // Downloaded and shown once, so what the second showing takes is the
    // preview's own.
    PreviewWindow& window = preview(840, "Ledger.pdf", pdf, "application/pdf");
    manager->togglePreviewPanel();
    ASSERT_FALSE(window.isVisible());
    // The order matters: the baseline is read with the window hidden, then the peak is reset, so
    // the download and the first showing do not count towards the peak of the second.
    const long before = residentKiB();
    resetPeakResident();
    manager->togglePreviewPanel();
    ASSERT_TRUE(pumpQtUntilExposed(window));
    ASSERT_STREQ(window.shownKind(), "pdf");
    // Every page drawn would be some 400 MiB (640 by 64 pixels each).
    EXPECT_LT(peakResidentKiB() - before, 60 * 1024);
    auto* view = window.previewArea()->findChild<PdfPagesView*>();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->pageCount(), pages);

    // Page k is black in its k % 8th eighth only.
    const auto showsItself = [](const QImage& image, int page) {
        // A page that is not rendered has a null image, which has no pixels to sample.
        if (image.isNull()) {
            return false;
        }
        for (int eighth = 0; eighth < 8; ++eighth) {
            const QColor expected = eighth == page % 8 ? QColor(Qt::black) : QColor(Qt::white);
            // Samples the middle of each eighth, away from the edges where colours could blend. At
            // a width of 640 the points are x = 40, 120, 200 and so on to 600; page 1803 has
            // remainder 3, so only x = 280 may be black.
            if (image.pixelColor(image.width() * (2 * eighth + 1) / 16, image.height() / 2) != expected) {
                return false;
            }
        }
        return true;
    };
    // The pages in sight, a few past them, nothing else.
    const auto keptAreNearSight = [&] {
        // Both ends of the range are included, hence the + 1 in the counts below.
        const auto [first, last] = view->pagesInSight();
        const int kept = view->renderedPageCount();
        for (int page = first; page <= last; ++page) {
            if (!showsItself(view->renderedPage(page), page)) {
                return false;
            }
        }
        // The first condition rejects an empty range, for which the loop would pass without
        // looking at a page. With pages 10 to 19 in sight, between 10 and 10 + 2 * pagesAhead
        // pages may be kept, the surplus being pagesAhead on either side.
        return last >= first && kept >= last - first + 1 && kept <= last - first + 1 + 2 * PdfPagesView::pagesAhead;
    };
    EXPECT_EQ(view->pagesInSight().first, 0);
    EXPECT_TRUE(keptAreNearSight());
    // A fixed limit beside the relative one, so raising pagesAhead a lot or fitting far more pages
    // in sight is noticed.
    EXPECT_LT(view->renderedPageCount(), 40);

    // A jump far down, one to the very end and one back up, so pages are dropped and rendered in
    // both directions.
    for (const int target : {1803, pages - 1, 977}) {
        SCOPED_TRACE(target);
        view->scrollToPage(target);
        ASSERT_TRUE(pumpQtUntil([&] {
            const auto [first, last] = view->pagesInSight();
            return first <= target && target <= last;
        }));
        EXPECT_TRUE(keptAreNearSight());
        // Page 0 was rendered at the first showing and lies far from each target, so it must have
        // been dropped.
        EXPECT_TRUE(view->renderedPage(0).isNull());
        EXPECT_TRUE(showsItself(view->renderedPage(target), target));
        // The scroll range ends with the last page, which then need not sit at the top of the
        // viewport, so the fixed height sampled below would not fit it.
        if (target != pages - 1) {
            // Painted: the page's top row sits under the top margin, its
            // black eighth where the page says.
            const QImage shown = view->viewport()->grab().toImage();
            // Repeats the view's horizontal centring: half the width left over beside the page and
            // its two margins, but not below zero in a narrow viewport, plus the left margin. With
            // a page width of 640, a viewport of 900 and a margin of 10 this would be 120 + 10 =
            // 130.
            const int left = std::max(0, (shown.width() - PdfPagesView::pageWidth - 2 * PdfPagesView::margin) / 2)
                             + PdfPagesView::margin;
            // Half of a page's 64 pixels below the top margin, so the samples run through the
            // middle of the topmost page.
            const int y = PdfPagesView::margin + 32;
            for (int eighth = 0; eighth < 8; ++eighth) {
                const QColor expected = eighth == target % 8 ? QColor(Qt::black) : QColor(Qt::white);
                EXPECT_EQ(shown.pixelColor(left + PdfPagesView::pageWidth * (2 * eighth + 1) / 16, y), expected)
                    << eighth;
            }
        }
    }
    // Scrolled by the scroll bar as a user would.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    EXPECT_TRUE(keptAreNearSight());
    // Half way through 2500 pages is around page 1250; the bound leaves room for margins and the
    // height of the viewport.
    EXPECT_GT(view->pagesInSight().first, 1000);
    // The peak has not been reset since the second showing began, so this limit covers that
    // showing and all the scrolling together.
    EXPECT_LT(peakResidentKiB() - before, 100 * 1024);
}

TEST_F(PreviewPanelTest, AnAdapterWithoutAnItemOrWithoutDataHasAnEmptyPathAndOneErrorLine)
{
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    // Held at the server: its data cannot reach the device during the cases.
    files.closeGate();
    // The document is created but not downloaded, so its item exists while its contents are not on
    // the device.
    const NodePtr missing = document(815, "Not here.txt", kFolder, "later\n", Open, "text/plain");
    struct Case {
        const char* what;
        std::shared_ptr<Pontrel::NodeItem> item;
        const char* line;
    };
    const Case cases[] = {
        {"no item", nullptr, "Cannot preview a null NodeItem"},
        {"no data on the device", itemOf(missing), "Temporary file for preview returned null node: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so an error line from one is not counted in the next.
        CoreLogCapture lines;
        const auto adapter = QVPreviewAdapter::initWithNodeItem(c.item);
        // An adapter comes back even when there is nothing to preview; the empty path is what
        // tells a caller so, and currentItem() still returns what was passed in, null included.
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->previewItemURL(), "");
        EXPECT_EQ(adapter->currentItem(), c.item);
        const auto errors = lines.onChannel("QVPreviewAdapter");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].level, "ERROR");
        // Only the start is compared, because the message for missing data goes on after the
        // colon.
        EXPECT_EQ(errors[0].message.rfind(c.line, 0), 0u) << errors[0].message;
    }
    // Opened only after the last case, since the data could otherwise arrive while the adapter is
    // expected to find none.
    files.openGate();
}

// The window on a private X server (started before the application), one
// picture per kind of preview.
class PreviewPanelOnX11 : protected XvfbFirst, public PreviewPanelTest {
protected:
    // Base classes are constructed in the order they are listed, so XvfbFirst has run before the
    // fixture asks for the xcb platform. Swapping the two bases would start the application
    // without its display.
    PreviewPanelOnX11() : PreviewPanelTest("xcb") {}
};

TEST_F(PreviewPanelOnX11, TheTextAndIconPreviewsInARealWindow)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    PreviewWindow& text = preview(820, "Meeting notes.txt", "Agenda\n1. Budget\n2. Hiring\n", "text/plain", Closed);
    EXPECT_FALSE(grabTestPng(text, "preview-window-text-forbidden").empty());
    // Bytes of value 1 under a generic content type suit neither the text nor the PDF view, which
    // leaves the icon.
    PreviewWindow& icon = preview(821, "Ledger.bin", std::string(64, '\x01'), "application/octet-stream");
    ASSERT_STREQ(icon.shownKind(), "icon");
    EXPECT_TRUE(icon.openButton()->isVisible());
    EXPECT_FALSE(grabTestPng(icon, "preview-window-icon-allowed").empty());
}

TEST_F(PreviewPanelOnX11, ALongPdfScrolledFarDownInARealWindow)
{
    ASSERT_TRUE(xvfb.running());
    ASSERT_NO_FATAL_FAILURE(startWithDocument("first\n"));
    PreviewWindow& window = preview(822, "Ledger.pdf", previewTestLongPdf(600), "application/pdf");
    ASSERT_STREQ(window.shownKind(), "pdf");
    auto* view = window.previewArea()->findChild<PdfPagesView*>();
    ASSERT_TRUE(view);
    view->scrollToPage(413);
    // The picture is taken only once the page scrolled to has been rendered, so it does not show
    // an unfinished view.
    ASSERT_TRUE(pumpQtUntil([&] { return !view->renderedPage(413).isNull(); }));
    const std::string picture = grabTestPng(window, "preview-window-long-pdf-scrolled");
    ASSERT_FALSE(picture.empty());
}

TEST(PreviewPanelManagerViews, FindsSubviewsDepthFirstByClassAndTag)
{
    // Qt widgets need an application object to exist first.
    qtApplication();
    QWidget root;
    // The children belong to root and are deleted with it. Their order of creation is their order
    // under the parent, which the expected lists rely on.
    auto* first = new QWidget(&root);
    auto* button = new QPushButton(first);
    button->setProperty("tag", 7);
    auto* label = new QLabel(first);
    auto* second = new QPushButton(&root);
    second->setProperty("tag", 7);
    struct Case {
        const char* what;
        const QMetaObject* kind;
        std::int64_t tag;
        std::vector<QWidget*> expected;
    };
    // A null class matches every widget, and a class also matches those derived from it:
    // QAbstractButton finds the push buttons. A widget without the property counts as tag -1, so
    // -1 is a real value to search for and differs from anyTag. The root itself can be a match.
    const Case cases[] = {
        {"everything", nullptr, PreviewPanelManager::anyTag, {&root, first, button, label, second}},
        {"buttons", &QPushButton::staticMetaObject, PreviewPanelManager::anyTag, {button, second}},
        {"tag 7", nullptr, 7, {button, second}},
        {"untagged", &QWidget::staticMetaObject, -1, {&root, first, label}},
        {"abstract buttons", &QAbstractButton::staticMetaObject, 7, {button, second}},
        {"none", &QLabel::staticMetaObject, 7, {}},
    };
    for (const Case& c : cases) {
        // Comparing vectors checks the order too: label must come before second, because the
        // subtree of first is finished before its sibling is visited.
        EXPECT_EQ(PreviewPanelManager::findSubviewsOfKind(c.kind, c.tag, &root), c.expected) << c.what;
    }
    // A null root gives an empty result.
    EXPECT_TRUE(PreviewPanelManager::findSubviewsOfKind(nullptr, PreviewPanelManager::anyTag, nullptr).empty());
}

} // namespace
