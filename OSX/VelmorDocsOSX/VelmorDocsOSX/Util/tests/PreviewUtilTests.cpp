#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PreviewUtil.h"

#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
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
    writer.setResolution(72);
    {
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::green);
        writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::black);
    }
    return path;
}

bool nearly(QColor seen, QColor wanted)
{
    return std::abs(seen.red() - wanted.red()) < 40 && std::abs(seen.green() - wanted.green()) < 40
           && std::abs(seen.blue() - wanted.blue()) < 40 && seen.alpha() > 200;
}

struct PreviewUtilTest : ::testing::Test {
    PreviewUtilTest() { qtApplication(); }
    TempDir folder;
};

TEST_F(PreviewUtilTest, ContentBecomesASquareThumbnailOfTheAskedHeight)
{
    const QString png = makePng(folder);
    const QImage thumbnail = PreviewUtil::imageWithPreviewOfFileAtPath(png, QSize(96, 128), false);
    saveTestPng(thumbnail, "PreviewUtil.png-thumbnail");
    ASSERT_EQ(thumbnail.size(), QSize(128, 128));
    // 640 x 480 fitted: 128 x 96, centred, the halves kept.
    EXPECT_TRUE(nearly(thumbnail.pixelColor(30, 64), Qt::blue));
    EXPECT_TRUE(nearly(thumbnail.pixelColor(98, 64), Qt::red));
    EXPECT_EQ(thumbnail.pixelColor(64, 5).alpha(), 0);

    const QImage icon = PreviewUtil::imageWithPreviewOfFileAtPath(png, QSize(96, 128), true);
    saveTestPng(icon, "PreviewUtil.png-icon-mode");
    ASSERT_EQ(icon.size(), QSize(128, 128));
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

TEST_F(PreviewUtilTest, OtherOrUnreadableContentGivesItsTypesIconAtTheAskedSize)
{
    const QString unknown = pathIn(folder, "molecule.xyz");
    // Binary content: a name no type knows, and nothing text about it.
    writeBytes(unknown, QByteArray("\x01\x02\x00\xff\xfe\x00\x10", 7));
    const QString corrupt = pathIn(folder, "broken.png");
    writeBytes(corrupt, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'));
    for (const QString& path : {unknown, corrupt}) {
        SCOPED_TRACE(path.toStdString());
        const QImage preview = PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(48, 64), false);
        saveTestPng(preview, "PreviewUtil.icon-" + QFileInfo(path).fileName().toStdString());
        ASSERT_EQ(preview.size(), QSize(48, 64));
        EXPECT_EQ(preview, PreviewUtil::iconImageForFileAtPath(path, QSize(48, 64)));
        bool drawn = false;
        for (int x = 0; x < 48 && !drawn; ++x) {
            for (int y = 0; y < 64 && !drawn; ++y) {
                drawn = preview.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_TRUE(drawn);
    }
    EXPECT_TRUE(PreviewUtil::imageWithPreviewOfFileAtPath(pathIn(folder, "missing.png"), QSize(48, 64), false).isNull());
    EXPECT_TRUE(PreviewUtil::imageWithPreviewOfFileAtPath(unknown, QSize(48, 0), false).isNull());
}

TEST_F(PreviewUtilTest, BackgroundThreadsAtOnceGetTheImagesTheGuiThreadGets)
{
    const QString unknown = pathIn(folder, "molecule.xyz");
    writeBytes(unknown, QByteArray("\x01\x02\x00\xff\xfe\x00\x10", 7));
    const QString notes = pathIn(folder, "notes.txt");
    writeBytes(notes, "Agenda\n");
    const std::vector<QString> files{makePng(folder), makePdf(folder), unknown, notes};
    std::vector<QImage> expected;
    for (const QString& path : files) {
        expected.push_back(PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(64, 64), true));
        ASSERT_FALSE(expected.back().isNull());
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<QImage>> seen(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const QString& path : files) {
                seen[t].push_back(PreviewUtil::imageWithPreviewOfFileAtPath(path, QSize(64, 64), true));
            }
            ++finished;
        });
    }
    // The icons are drawn here, on the GUI thread, while the threads wait.
    const bool done = pumpQtUntil([&] { return finished == kThreads; }, std::chrono::seconds(60));
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(done);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], expected) << "thread " << t;
    }
}

} // namespace
