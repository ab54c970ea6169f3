// The time from giving the column browser and the outline a synced library
// as their root to the first paint of a browsable tree: the browser's first
// column with the library's 100 folders, the opened folder's documents in
// the second, and the outline's top level; and the growth of resident
// memory over it. The library comes from a full sync from the loopback
// server into a scratch data store (encryption on). Beside it, in the same
// run: the same two views over a QStandardItemModel that holds only the
// rows they show. Offscreen, every thread on one core after the fill.
//
// Each size runs in a process of its own (the program starts itself again
// with --size-child), so each memory figure is that size's alone. The
// driver prints per size the medians, the first (cold) time, the ratio to
// the anchor and the growth of resident memory, and with two sizes the
// ratio of the growths, with the machine's load. A fill of 100,000
// documents takes a few minutes: that size is asked for by hand.
//
//   velmorui_browsable_tree_benchmark [--documents=10000[,100000]] [--opened=1000] [--repetitions=5]
//                                     [--cpu=N] [--animate] [benchmark flags]

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/helpers/QtMainRunLoopDriver.h"

#include "Keldar/Data/NodeID.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/AllocatorArenas.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/benchmarks/LoopbackBenchmarkProcess.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/benchmarks/LoopbackSyncBench.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/BenchmarkWallTimes.h"
#include "TestSupport/MachineLoad.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/ProcessMemory.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QTreeView>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>

namespace {

namespace fs = boost::filesystem;
using namespace VelmorTest;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFolders = 100;

std::vector<std::size_t> sizes{10000};
std::size_t openedDocuments = 1000;
int repetitions = 5;
int cpu = -1;
bool child = false;
bool animate = false;

// One size's figures, as the child prints them for the driver.
struct Figures {
    std::size_t documents = 0;
    double fillSeconds = 0;
    double medianSeconds = 0;
    double coldSeconds = 0;
    double anchorMedianSeconds = 0;
    long growthKiB = 0;
    long anchorGrowthKiB = 0;
    int cpu = -1;
    bool complete = false;
};
Figures figures;

// The server with its corpus in a folder layout, the logged-in session and
// its store, filled by a full sync. The limits leave room for the largest
// size's fill on a busy machine, and the server lives on through the runs.
struct Fill : LoopbackSyncBench {
    static constexpr std::chrono::minutes FillLimit{30};

    explicit Fill(const fs::path& scratch)
        : LoopbackSyncBench(scratch, corpusOptions(), FillLimit + std::chrono::minutes(30))
    {
    }

    static SyncCorpusOptions corpusOptions()
    {
        SyncCorpusOptions options;
        options.documents = figures.documents;
        options.minBytes = 256;
        options.maxBytes = 1024;
        options.folders = kFolders;
        options.openedFolderDocuments = openedDocuments;
        return options;
    }

    // Logs in and syncs everything; whether the sync completed.
    bool run()
    {
        if (!open()) {
            return false;
        }
        controller->syncRequested(false);
        // The session's scheduler is a manual one, moved on with the real
        // time so that a back-off ends as it would in the program.
        auto last = Clock::now();
        return pumpMainLoopUntil(
            [&] {
                const auto now = Clock::now();
                login->scheduler.advance(now - last);
                last = now;
                return binaryDataDone > 0 && controller->getState() == SyncState::NotSyncing;
            },
            FillLimit);
    }
};

std::unique_ptr<Fill> fill;

// Turns Qt's loop (and through the driver the main queue) until the
// condition holds; a short slice, so the work queues' threads get the core.
bool pumpQtUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return condition();
        }
        QEventLoop slice;
        QTimer::singleShot(1, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

// Every thread of the process on one core; threads made later inherit it.
// Answers the core, or -1 when the affinity could not be set.
int pinToOneCore(int wanted)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return -1;
    }
    int core = wanted;
    for (int i = 0; core < 0 && i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &allowed)) {
            core = i;
        }
    }
    if (core < 0) {
        return -1;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    bool all = true;
    for (fs::directory_iterator it("/proc/self/task"), end; it != end; ++it) {
        const pid_t thread = static_cast<pid_t>(std::stol(it->path().filename().string()));
        all = ::sched_setaffinity(thread, sizeof one, &one) == 0 && all;
    }
    return all ? core : -1;
}

// Notes the first paint of each part of a browsable tree: the browser's
// first column listing the folders, its column of the opened folder
// listing the documents, and the outline's top level.
class PaintClock : public QObject {
public:
    PaintClock(QVBrowser& browser, QTreeView& outline) : browser_(browser), outline_(outline)
    {
        qApp->installEventFilter(this);
    }
    ~PaintClock() override { qApp->removeEventFilter(this); }

    // Where the opened folder's column is, once it is asked for.
    void setOpened(const QModelIndex& opened) { opened_ = opened; }
    bool browsable() const { return firstColumn_ && openedColumn_ && outlineTop_; }
    // The parts not painted yet, for a run that failed.
    std::string missing() const
    {
        return std::string(firstColumn_ ? "" : " first-column") + (openedColumn_ ? "" : " opened-folder")
               + (outlineTop_ ? "" : " outline");
    }
    Clock::time_point painted() const { return std::max({*firstColumn_, *openedColumn_, *outlineTop_}); }
    // Each part's first paint after the start, in ms, to see what limits it.
    std::string parts(Clock::time_point start) const
    {
        const auto ms = [start](Clock::time_point at) {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
        };
        return "first column " + ms(*firstColumn_) + " ms, opened folder " + ms(*openedColumn_) + " ms, outline "
               + ms(*outlineTop_) + " ms";
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        const auto now = Clock::now();
        const QAbstractItemModel* model = browser_.model();
        if (!outlineTop_ && watched == outline_.viewport() && outline_.model()
            && outline_.model()->rowCount() == static_cast<int>(kFolders)) {
            outlineTop_ = now;
        }
        if (!model) {
            return false;
        }
        for (QAbstractItemView* column : browser_.columns()) {
            if (watched != column->viewport()) {
                continue;
            }
            const QModelIndex parent = column->rootIndex();
            if (!firstColumn_ && !parent.isValid() && model->rowCount() == static_cast<int>(kFolders)) {
                firstColumn_ = now;
            }
            if (!openedColumn_ && opened_.isValid() && parent == opened_
                && model->rowCount(parent) == static_cast<int>(openedDocuments)) {
                openedColumn_ = now;
            }
        }
        return false;
    }

private:
    QVBrowser& browser_;
    QTreeView& outline_;
    QPersistentModelIndex opened_;
    std::optional<Clock::time_point> firstColumn_;
    std::optional<Clock::time_point> openedColumn_;
    std::optional<Clock::time_point> outlineTop_;
};

// Both sides' windows, shown offscreen as a user's would be.
struct Scene {
    Scene()
    {
        for (QWidget* window : {browser.view(), outline.view(), static_cast<QWidget*>(&anchorBrowser),
                                static_cast<QWidget*>(&anchorOutline)}) {
            window->resize(1024, 640);
            window->show();
        }
        anchorOutline.setUniformRowHeights(true);
        pumpQtUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    BrowserViewController browser;
    OutlineViewController outline;
    QVBrowser anchorBrowser;
    QTreeView anchorOutline;
};

std::unique_ptr<Scene> scene;

// Lets the views and the main queue settle between runs.
void settle()
{
    pumpQtUntil([] { return false; }, std::chrono::milliseconds(100));
}

void BM_NodeItemTree(benchmark::State& state)
{
    const int folders = static_cast<int>(kFolders);
    for (auto _ : state) {
        const long before = residentKiB();
        const auto start = Clock::now();
        PaintClock clock(*scene->browser.browser(), *scene->outline.outlineView());
        std::shared_ptr<Pontrel::NodeItem> library
            = NodeItemCore2::createWithPtr(NodeID::makeLibraryNodeID(fill->corpus.libraryId));
        scene->browser.setupDatasource();
        scene->outline.setupDatasource();
        const auto root = std::make_shared<Pontrel::NodeItemPath>(library);
        scene->browser.select(root);
        scene->outline.select(root);
        NodeItemTreeDataSource& model = *scene->browser.datasource();
        QModelIndex opened;
        const bool done = pumpQtUntil(
            [&] {
                if (!opened.isValid() && model.rowCount() == folders) {
                    for (int row = 0; row < folders && !opened.isValid(); ++row) {
                        const QModelIndex index = model.index(row, 0);
                        if (index.data().toString().toStdString() == fill->corpus.folderNames.front()) {
                            opened = index;
                        }
                    }
                    if (opened.isValid()) {
                        clock.setOpened(opened);
                        scene->browser.select(model.itemAt(opened)->pathFromAncestor(library));
                    }
                }
                return clock.browsable();
            },
            std::chrono::minutes(2));
        if (!done) {
            const auto folder = opened.isValid() ? model.itemAt(opened) : nullptr;
            std::fprintf(stderr,
                         "not painted:%s; %d rows at the top, %d in the opened folder (more %d, loading %d, "
                         "children %lld, columns %zu)\n",
                         clock.missing().c_str(), model.rowCount(), opened.isValid() ? model.rowCount(opened) : -1,
                         opened.isValid() && model.canFetchMore(opened), folder && folder->isLoadingChildren(),
                         folder ? static_cast<long long>(folder->numberOfChildren()) : -1LL,
                         scene->browser.browser()->columns().size());
            state.SkipWithError("the tree did not become browsable");
            return;
        }
        const double seconds = std::chrono::duration<double>(clock.painted() - start).count();
        state.SetIterationTime(seconds);
        std::fprintf(stderr, "node-item tree: %s\n", clock.parts(start).c_str());
        if (figures.coldSeconds == 0) {
            figures.coldSeconds = seconds;
            figures.growthKiB = residentKiB() - before;
        }
        scene->browser.setDatasource(nullptr);
        scene->outline.setDatasource(nullptr);
        library->releaseChildren();
        library.reset();
        settle();
    }
}

void BM_PlainModel(benchmark::State& state)
{
    const int columns = static_cast<int>(NodeItemTreeDataSource::outlineColumns().size());
    for (auto _ : state) {
        const long before = residentKiB();
        const auto start = Clock::now();
        PaintClock clock(scene->anchorBrowser, scene->anchorOutline);
        // Only the rows the views show: the folders, and the opened one's
        // documents, with the texts a row shows.
        auto model = std::make_unique<QStandardItemModel>(0, columns);
        const QSize rowSize(300, NodeItemTreeDataSource::BrowserRowHeight);
        for (std::size_t f = 0; f < kFolders; ++f) {
            QList<QStandardItem*> row;
            row.append(new QStandardItem(QString::fromStdString(fill->corpus.folderNames[f])));
            row.front()->setSizeHint(rowSize);
            for (int column = 1; column < columns; ++column) {
                row.append(new QStandardItem(column == 1 ? QStringLiteral("1 March 2026") : QString()));
            }
            if (f == 0) {
                for (std::size_t d = 0; d < openedDocuments && d < fill->corpus.documents.size(); ++d) {
                    auto* document = new QStandardItem(
                        QStringLiteral("Document %1.pdf").arg(fill->corpus.documents[d]));
                    document->setSizeHint(rowSize);
                    row.front()->appendRow(document);
                }
            }
            model->appendRow(row);
        }
        scene->anchorBrowser.setModel(model.get());
        scene->anchorOutline.setModel(model.get());
        const QModelIndex opened = model->index(0, 0);
        clock.setOpened(opened);
        scene->anchorBrowser.setSelectionIndexPath(opened);
        scene->anchorBrowser.scrollTo(opened);
        if (!pumpQtUntil([&] { return clock.browsable(); }, std::chrono::minutes(1))) {
            state.SkipWithError("the plain views did not paint");
            return;
        }
        const double seconds = std::chrono::duration<double>(clock.painted() - start).count();
        state.SetIterationTime(seconds);
        std::fprintf(stderr, "plain model: %s\n", clock.parts(start).c_str());
        if (figures.anchorGrowthKiB == 0) {
            figures.anchorGrowthKiB = residentKiB() - before;
        }
        scene->anchorBrowser.setModel(nullptr);
        scene->anchorOutline.setModel(nullptr);
        model.reset();
        settle();
    }
}

// Without the column view's scroll animation (150 ms before a new column
// is made, on both sides alike) unless asked for, so the times are the
// views' and the models' own.
class NoAnimationStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        return hint == SH_Widget_Animate ? 0 : QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// QApplication keeps references to these for its life.
int qtArgc = 1;
char qtName[] = "velmorui_browsable_tree_benchmark";
char* qtArgv[] = {qtName, nullptr};

int runChild(int argc, char** argv)
{
    return runLoopbackBenchmarkProcess([&](const fs::path& scratch) {
        Pontrel::InteropInit::load();
        fill = std::make_unique<Fill>(scratch);
        const auto fillStart = Clock::now();
        int status = 0;
        if (!fill->run()) {
            std::fprintf(stderr, "login or the full sync failed\n");
            status = 1;
        } else {
            figures.fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            auto application = std::make_unique<QApplication>(qtArgc, qtArgv);
            Pontrel::QtMainRunLoopDriver::install();
            if (!animate) {
                QApplication::setStyle(new NoAnimationStyle);
            }
            figures.cpu = pinToOneCore(cpu);
            scene = std::make_unique<Scene>();
            benchmark::RegisterBenchmark("BM_NodeItemTree", BM_NodeItemTree)
                ->Iterations(1)
                ->Repetitions(repetitions)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_PlainModel", BM_PlainModel)
                ->Iterations(1)
                ->Repetitions(repetitions)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::Initialize(&argc, argv);
            WallTimeReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();
            figures.medianSeconds = reporter.medianSeconds("BM_NodeItemTree");
            figures.anchorMedianSeconds = reporter.medianSeconds("BM_PlainModel");
            figures.complete = figures.medianSeconds > 0 && figures.anchorMedianSeconds > 0;
            scene.reset();
            Pontrel::QtMainRunLoopDriver::uninstall();
            application.reset();
            std::fflush(stdout);
            // On a line of its own: the reporter may leave a colour reset
            // without a line end.
            std::printf("\nfigures %zu %.3f %.6f %.6f %.6f %ld %ld %d %d\n", figures.documents, figures.fillSeconds,
                        figures.medianSeconds, figures.coldSeconds, figures.anchorMedianSeconds, figures.growthKiB,
                        figures.anchorGrowthKiB, figures.cpu, figures.complete ? 1 : 0);
        }
        fill.reset();
        return status;
    });
}

// Runs this program again for one size; its figures from its last line.
bool runSize(std::size_t size, const std::string& flags, Figures& out)
{
    bool found = false;
    const bool ended
        = runThisProgramAgain("", "--size-child --documents=" + std::to_string(size) + flags, [&](const char* line) {
              int complete = 0;
              if (std::sscanf(line, "figures %zu %lf %lf %lf %lf %ld %ld %d %d", &out.documents, &out.fillSeconds,
                              &out.medianSeconds, &out.coldSeconds, &out.anchorMedianSeconds, &out.growthKiB,
                              &out.anchorGrowthKiB, &out.cpu, &complete)
                  != 9) {
                  return false;
              }
              out.complete = complete != 0;
              found = true;
              return true;
          });
    if (!ended) {
        std::fprintf(stderr, "the run of %zu documents did not end well\n", size);
    }
    return ended && found;
}

std::vector<std::size_t> sizeList(const std::string& text)
{
    std::vector<std::size_t> list;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) {
            list.push_back(std::stoul(item));
        }
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    AllocatorArenas::bound();
    std::string passed;
    const int given = argc;
    std::vector<std::string> original(argv + 1, argv + given);
    takeOwnFlags(argc, argv,
                 {{"--documents=", [](const std::string& v) { sizes = sizeList(v); }},
                  {"--opened=", [](const std::string& v) { openedDocuments = std::stoul(v); }},
                  {"--repetitions=", [](const std::string& v) { repetitions = std::stoi(v); }},
                  {"--cpu=", [](const std::string& v) { cpu = std::stoi(v); }},
                  {"--animate", [](const std::string&) { animate = true; }},
                  {"--size-child", [](const std::string&) { child = true; }}});
    if (child) {
        figures.documents = sizes.empty() ? 0 : sizes.front();
        return runChild(argc, argv);
    }
    for (const std::string& arg : original) {
        if (arg.rfind("--documents=", 0) != 0) {
            passed += " '" + arg + "'";
        }
    }
    if (sizes.empty() || openedDocuments == 0 || sizes.front() < openedDocuments) {
        std::fprintf(stderr, "each size must hold the opened folder's documents\n");
        return 2;
    }
    const std::string loadBefore = machineLoadAverages();
    std::vector<Figures> runs;
    for (const std::size_t size : sizes) {
        Figures one;
        if (!runSize(size, passed, one)) {
            std::fprintf(stderr, "the run of %zu documents failed\n", size);
            return 1;
        }
        runs.push_back(one);
    }
    std::printf("\nMachine: %s before, %s after\n", loadBefore.c_str(), machineLoadAverages().c_str());
    bool met = true;
    for (const Figures& one : runs) {
        const double ratio = one.anchorMedianSeconds > 0 ? one.medianSeconds / one.anchorMedianSeconds : 0.0;
        std::printf("%zu documents (%zu folders, %zu opened; filled by a full sync in %.0f s), on core %d: to a "
                    "browsable tree %.1f ms median of %d (first %.1f ms; target < 500 ms), plain model %.1f ms; "
                    "ratio %.2f (target <= 3); resident growth %ld KiB (plain model %ld KiB)\n",
                    one.documents, kFolders, openedDocuments, one.fillSeconds, one.cpu, one.medianSeconds * 1000,
                    repetitions, one.coldSeconds * 1000, one.anchorMedianSeconds * 1000, ratio, one.growthKiB,
                    one.anchorGrowthKiB);
        met = met && one.complete && one.medianSeconds < 0.5 && ratio <= 3.0;
    }
    if (runs.size() >= 2 && runs.front().growthKiB > 0) {
        const double growth = static_cast<double>(runs.back().growthKiB) / static_cast<double>(runs.front().growthKiB);
        std::printf("Resident growth at %zu against %zu documents: ratio %.2f (target <= 1.10)\n",
                    runs.back().documents, runs.front().documents, growth);
        met = met && growth <= 1.10;
    }
    std::printf("Column scroll animation %s; targets %s\n", animate ? "on" : "off (--animate turns it on)",
                met ? "met" : "NOT met");
    return runs.back().complete ? 0 : 1;
}
