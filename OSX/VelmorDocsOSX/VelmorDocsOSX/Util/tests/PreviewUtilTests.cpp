/*
 * Checks the pictures PreviewUtil makes of files: PNG, PDF and text content, type icons where the
 * content cannot be drawn, and null images for a missing file or an empty size. Helpers write
 * small files with known colours or words into the fixture's temporary folder, and the tests then
 * probe single pixels or scan the whole result, saving many of the pictures for a look by eye. The
 * last two tests are about threads. Icons need the GUI thread, so background callers depend on
 * that thread turning its event loop, and a caller must also get away when the loop is not turned.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PreviewUtil.h"

#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileIconProvider>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace VelmorTest;

QString pathIn(const TempDir& folder, const char* name)
{
    return QString::fromStdString((folder / name).string());
}

// The fatal assertion leaves only this helper; a test that calls it runs on and fails later on the
// file that was not written.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A 640 x 480 picture, red with a blue left half.
QString makePng(const TempDir& folder)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The temporary painter ends with this statement, so the picture is no longer being painted on
    // when it is saved.
    QPainter(&picture).fillRect(0, 0, 320, 480, Qt::blue);
    const QString path = pathIn(folder, "photo.png");
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

// One A4 page filled green but for its margin, then a second page.
QString makePdf(const TempDir& folder)
{
    const QString path = pathIn(folder, "report.pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one device unit is one point, and the writer's width and height cover
    // the area inside the page margins.
    writer.setResolution(72);
    {
        // The painter has to end before the path is returned, because ending it is what completes
        // the PDF on disk.
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::green);
        writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::black);
    }
    return path;
}

// Allows each channel to be off by up to 39, which absorbs scaling and smoothing, yet asks for an
// almost opaque pixel so that a clear one cannot pass for a dark colour.
bool nearly(QColor seen, QColor wanted)
{
    return std::abs(seen.red() - wanted.red()) < 40 && std::abs(seen.green() - wanted.green()) < 40
           && std::abs(seen.blue() - wanted.blue()) < 40 && seen.alpha() > 200;
}

// The desktop theme's icon of the file's type (else the file icon Qt
// gives), centred at the size: what a file the previewer cannot draw shows.
QImage themeIconOf(const QString& path, QSize size)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(QFileInfo(path));
    }
    // An icon may give a smaller pixmap than asked, or one of another shape. It is scaled without
    // distortion and then centred: a square icon asked for at 48 x 64 becomes 48 x 48 and is drawn
    // at (0, 8), with 8 clear rows above and below.
    QImage drawn = icon.pixmap(size).toImage();
    if (drawn.size() != size) {
        drawn = drawn.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter(&canvas).drawImage((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, drawn);
    return canvas;
}

struct PreviewUtilTest : ::testing::Test {
    // Icons and pixmaps need a running Qt application, so it is brought up before any test body.
    PreviewUtilTest() { qtApplication(); }
    TempDir folder;
};

TEST_F(PreviewUtilTest, ContentBecomesASquareThumbnailOfTheAskedHeight)
{
    const QString png = makePng(folder);
    // The asked width of 96 does not shape the result: the side of the square is the height, 128.
    const QImage thumbnail = PreviewUtil::imageWithPreviewOfFileAtPath(png, QSize(96, 128), false);
    saveTestPng(thumbnail, "PreviewUtil.png-thumbnail");
    ASSERT_EQ(thumbnail.size(), QSize(128, 128));
    // 640 x 480 fitted: 128 x 96, centred, the halves kept.
    EXPECT_TRUE(nearly(thumbnail.pixelColor(30, 64), Qt::blue));
    // The fitted picture fills rows 16 to 111, and its colours meet at column 64, so x = 30 lies
    // in the blue half and x = 98 in the red one. Row 5, probed next, lies in the clear band above
    // it.
    EXPECT_TRUE(nearly(thumbnail.pixelColor(98, 64), Qt::red));
    EXPECT_EQ(thumbnail.pixelColor(64, 5).alpha(), 0);

    const QImage icon = PreviewUtil::imageWithPreviewOfFileAtPath(png, QSize(96, 128), true);
    saveTestPng(icon, "PreviewUtil.png-icon-mode");
    ASSERT_EQ(icon.size(), QSize(128, 128));
    // Without the icon mode this band is clear, so any opacity here comes from what that mode
    // adds.
    EXPECT_GT(icon.pixelColor(0, 5).alpha(), 0) << "the frame";

    const QImage page = PreviewUtil::imageWithPreviewOfFileAtPath(makePdf(folder), QSize(128, 128), false);
    saveTestPng(page, "PreviewUtil.pdf-first-page");
    ASSERT_EQ(page.size(), QSize(128, 128));
    EXPECT_TRUE(nearly(page.pixelColor(64, 64), Qt::green)) << "the first page, not the second";

    const QString notes = pathIn(folder, "notes.txt");
    writeBytes(notes, "Agenda\nBudget for the spring\nActions\n");
    const QImage text = PreviewUtil::imageWithPreviewOfFileAtPath(notes, QSize(64, 128), false);
    saveTestPng(text, "PreviewUtil.text-first-lines");
    ASSERT_EQ(text.size(), QSize(128, 128));
    bool inked = false;
    for (int x = 0; x < 128 && !inked; ++x) {
        for (int y = 0; y < 40 && !inked; ++y) {
            inked = text.pixelColor(x, y).lightness() < 128;
        }
    }
    EXPECT_TRUE(inked) << "the first line drawn near the top";
}

// A text becomes a page of it: paper of a page's proportions upright in the
// square, the square clear beside it, the first lines wrapped on it inside
// its margins, one paragraph over several lines, as many as it holds.
TEST_F(PreviewUtilTest, ATextBecomesAPageWithItsFirstLinesWrapped)
{
    const QString words = QStringLiteral(
        "The harbour board met on the third of the month to settle the budget for the eastern quay extension, "
        "the timetable of the works, and who answers for each of them until the works are done. ");
    // One text and the least number of separate inked lines it must give; the number also picks
    // the name of the saved picture.
    struct Case {
        const char* what;
        QString text;
        int fewestLines;
    };
    // In the second text "Agenda", "Budget", "1." and "2." give one line each and the run of x at
    // least one, which makes five. The empty line leaves no ink and is not counted.
    const Case cases[] = {
        {"one long paragraph", words + words + words, 8},
        {"short lines, and a word too long for a line", QStringLiteral("Agenda\r\nBudget\r\n\r\n")
                                                            + QString(90, QLatin1Char('x')) + QStringLiteral("\n1.\n2."),
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = pathIn(folder, "notes.txt");
        // Both cases use the same path and opening for writing truncates the file, so the second
        // preview has to come from the new content.
        writeBytes(path, c.text.toUtf8());
        const int side = 180;
        const QImage page = PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(240, side), false);
        saveTestPng(page, std::string("PreviewUtil.text-page-") + (c.fewestLines == 8 ? "paragraph" : "lines"));
        ASSERT_EQ(page.size(), QSize(side, side));
        // The paper: the rectangle of opaque pixels, about 1 : 1.41.
        QRect paper;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (page.pixelColor(x, y).alpha() > 0) {
                    // Uniting with an empty rectangle gives the other one, so the first opaque
                    // pixel starts the paper and later ones grow it.
                    paper |= QRect(x, y, 1, 1);
                }
            }
        }
        EXPECT_EQ(paper.height(), side);
        // For a height of 180 the tolerance admits widths from 125 to 130; a width of 131 gives
        // 1.374 and fails.
        EXPECT_NEAR(double(paper.height()) / paper.width(), 1.414, 0.03);
        EXPECT_NEAR(paper.center().x(), side / 2, 1);
        // Row 3 lies in the top margin, where bare paper must show.
        EXPECT_EQ(page.pixelColor(paper.center().x(), 3), QColor(Qt::white));
        // The lines: runs of inked rows, all of them inside the margins.
        int lines = 0;
        bool inLine = false;
        QRect ink;
        for (int y = 0; y < side; ++y) {
            bool inked = false;
            for (int x = 0; x < side; ++x) {
                const QColor seen = page.pixelColor(x, y);
                // A fully clear pixel reads as black, so without the alpha test the area beside
                // the paper would count as ink.
                if (seen.alpha() > 200 && seen.lightness() < 140) {
                    inked = true;
                    ink |= QRect(x, y, 1, 1);
                }
            }
            // A line is counted at its first inked row after a blank one. Two lines whose letters
            // touch vertically count as one, so the result is compared with a lower bound and not
            // an exact number.
            lines += inked && !inLine ? 1 : 0;
            inLine = inked;
        }
        EXPECT_GE(lines, c.fewestLines);
        // Shrinking the paper by 4 pixels on each side demands a margin at least that wide all
        // round.
        EXPECT_TRUE(paper.adjusted(4, 4, -4, -4).contains(ink)) << "ink at " << ink.x() << "," << ink.y() << " "
                                                                << ink.width() << "x" << ink.height();
    }
}

TEST_F(PreviewUtilTest, OtherOrUnreadableContentGivesItsTypesIconAtTheAskedSize)
{
    const QString unknown = pathIn(folder, "molecule.xyz");
    // Binary content: a name no type knows, and nothing text about it.
    writeBytes(unknown, QByteArray("\x01\x02\x00\xff\xfe\x00\x10", 7));
    const QString corrupt = pathIn(folder, "broken.png");
    // A PNG signature followed by filler: the name and the first bytes still say PNG, but there is
    // no picture to decode.
    writeBytes(corrupt, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'));
    // Another broken picture, other bytes: the icon follows the type alone.
    const QString otherCorrupt = pathIn(folder, "other.png");
    writeBytes(otherCorrupt, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(90, 'y'));
    std::vector<QImage> previews;
    for (const QString& path : {unknown, corrupt, otherCorrupt}) {
        SCOPED_TRACE(path.toStdString());
        const QImage preview = PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(48, 64), false);
        saveTestPng(preview, "PreviewUtil.icon-" + QFileInfo(path).fileName().toStdString());
        ASSERT_EQ(preview.size(), QSize(48, 64));
        // QImage equality also compares the pixel format, so the preview is first converted to the
        // format of the expected canvas.
        EXPECT_EQ(preview.convertToFormat(QImage::Format_ARGB32_Premultiplied), themeIconOf(path, QSize(48, 64)));
        // Two blank images would compare equal above, so at least one visible pixel is required as
        // well.
        bool drawn = false;
        for (int x = 0; x < 48 && !drawn; ++x) {
            for (int y = 0; y < 64 && !drawn; ++y) {
                drawn = preview.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_TRUE(drawn);
        previews.push_back(preview);
    }
    // Entries 1 and 2 are the two broken PNGs, whose bytes and lengths differ.
    EXPECT_EQ(previews[1], previews[2]);
    EXPECT_TRUE(PreviewUtil::imageWithPreviewOfFileAtPath(pathIn(folder, "missing.png"), QSize(48, 64), false).isNull());
    EXPECT_TRUE(PreviewUtil::imageWithPreviewOfFileAtPath(unknown, QSize(48, 0), false).isNull());
}

TEST_F(PreviewUtilTest, BackgroundThreadsAtOnceGetTheImagesTheGuiThreadGets)
{
    const QString unknown = pathIn(folder, "molecule.xyz");
    writeBytes(unknown, QByteArray("\x01\x02\x00\xff\xfe\x00\x10", 7));
    const QString notes = pathIn(folder, "notes.txt");
    writeBytes(notes, "Agenda\n");
    // One file for each way a preview is made: picture, PDF page, type icon and text.
    const std::vector<QString> files{makePng(folder), makePdf(folder), unknown, notes};
    std::vector<QImage> expected;
    for (const QString& path : files) {
        // The reference images are made on the GUI thread before any other thread starts.
        expected.push_back(PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(64, 64), true));
        ASSERT_FALSE(expected.back().isNull());
    }
    constexpr int kThreads = 4;
    // Sized before the threads start, so each thread appends only to its own element and the outer
    // vector never moves; no lock is needed.
    std::vector<std::vector<QImage>> seen(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // runs.
        threads.emplace_back([&, t] {
            for (const QString& path : files) {
                seen[t].push_back(PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(64, 64), true));
            }
            ++finished;
        });
    }
    // The icons are drawn here, on the GUI thread, while the threads wait.
    const bool done = pumpQtUntil([&] { return finished == kThreads; }, std::chrono::seconds(60));
    // Joined before the assertion below: leaving the test with a joinable std::thread would end
    // the whole program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(done);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], expected) << "thread " << t;
    }
}

// A GUI thread that waits for the drawing thread instead of turning its
// loop (a teardown draining the queues) gets it back with no picture, not a
// deadlock; the drawing it never began is not made afterwards.
TEST_F(PreviewUtilTest, AGuiThreadWaitingForTheDrawerGetsItBackWithNoPicture)
{
    std::atomic<int> drawn{0};
    // Starts as a real 1 x 1 image, so a null image afterwards proves that the call returned and
    // its result was assigned.
    QImage got(QSize(1, 1), QImage::Format_ARGB32);
    std::thread drawer([&] {
        got = PreviewUtil::drawnOnGuiThread([&drawn] {
            ++drawn;
            return QImage(QSize(8, 8), QImage::Format_ARGB32);
        });
    });
    // Joined without turning the loop.
    drawer.join();
    EXPECT_TRUE(got.isNull());
    // Gives any drawing still queued for this thread its chance to run; the counter must stay at
    // 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn.load(), 0);
}

} // namespace
