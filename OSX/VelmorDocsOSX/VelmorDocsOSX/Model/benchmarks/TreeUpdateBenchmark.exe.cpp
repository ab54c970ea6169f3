// An offscreen outline showing a folder of many children: one child added
// and the folder's childrenUpdated handled (the exact insertion), against a
// model reset of the same tree (the folder then expanded again), in one
// run. Prints both times and the ratio (target: at most 0.25).
//
//   velmorui_tree_benchmark [--children=10000] [benchmark flags]

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "TestSupport/BenchmarkReporter.h"
#include "TestSupport/BenchmarkScratch.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A folder whose children are a list the benchmark changes, with the texts
// the outline's columns read.
class ListedItem : public Pontrel::NodeItem {
public:
    using NodeItem::NodeItem;
    List children() override { return list; }
    std::int64_t numberOfChildren() override { return static_cast<std::int64_t>(list.size()); }
    std::shared_ptr<NodeItem> childAtIndex(std::int64_t index) override
    {
        // A null item for a negative index or one past the end. The bounds are checked before the
        // cast, which would turn a negative index into a huge one.
        return index >= 0 && index < numberOfChildren() ? list[static_cast<std::size_t>(index)] : nullptr;
    }
    bool isLeafItem() override { return !folder; }
    bool isFolder() override { return folder; }
    // The children are there from the start, so the model has no loading state to show or wait
    // for.
    bool isLoadingChildren() const override { return false; }
    bool isSearch() override { return false; }
    std::string displayName() override { return title; }
    // The column texts are constants, so the cost of a row does not vary with its data.
    std::string lastModifiedDate() override { return "1 March 2026"; }
    std::string supplementaryTextNoSize() override { return "PDF Document"; }
    std::string formattedSize() override { return folder ? "" : "12 KB"; }

    List list;
    std::string title;
    bool folder = false;
};

// Built without a node or a parent behind it; title and kind are set afterwards and are all that
// tells one item from another.
std::shared_ptr<ListedItem> listedItem(const std::string& title, bool folder)
{
    auto item = Pontrel::NodeItem::construct<ListedItem>(nullptr, nullptr);
    item->title = title;
    item->folder = folder;
    return item;
}

// Has to be final before the Scene is built: the scene makes this many rows, and both benchmarks
// compute the middle row and the expected row count from it.
std::size_t childCount = 10000;

struct Scene {
    // The tree is complete before the model gets its root: root, one folder, and the leaves
    // "Report 0.pdf" to "Report 9999.pdf" by default.
    Scene()
    {
        root = listedItem("root", true);
        folder = listedItem("Reports", true);
        root->list = {folder};
        for (std::size_t i = 0; i < childCount; ++i) {
            folder->list.push_back(listedItem("Report " + std::to_string(i) + ".pdf", false));
        }
        model.setRootItem(root);
        view.resize(800, 600);
        model.setOutlineView(&view);
        view.setModel(&model);
        show();
    }
    // The folder expanded and laid out, as a user sees it.
    void show()
    {
        // The top level is fetched first, because the folder's index below exists only once the
        // model has its row.
        if (model.canFetchMore({})) {
            model.fetchMore({});
        }
        const QModelIndex index = model.index(0, 0);
        if (model.canFetchMore(index)) {
            model.fetchMore(index);
        }
        view.expand(index);
        // Scrolls to the middle row, 5000 of 10000, which is also where the benchmarks insert, so
        // the change falls where the view stands.
        view.scrollTo(model.index(static_cast<int>(childCount / 2), 0, index));
        // Lets the view do the work it has put off to the event loop, so that it belongs to this
        // call.
        QCoreApplication::processEvents();
    }

    std::shared_ptr<ListedItem> root;
    std::shared_ptr<ListedItem> folder;
    // Declared before the view, so the view is destroyed first, while its model still exists.
    NodeItemTreeDataSource model;
    QTreeView view;
};

// A pointer, because the scene holds a widget and can be built only after the QApplication in
// main.
Scene* scene = nullptr;

void BM_ChildAddedAndChildrenUpdated(benchmark::State& state)
{
    const auto added = listedItem("Added.pdf", false);
    // A copy of the list, from which each iteration is undone.
    const Pontrel::NodeItem::List before = scene->folder->list;
    for (auto _ : state) {
        // Inserted in the middle rather than at the end, so half of the rows move down by one.
        scene->folder->list.insert(scene->folder->list.begin() + static_cast<std::ptrdiff_t>(childCount / 2), added);
        scene->model.childrenUpdated(scene->folder);
        // The view's reaction to the new row is part of the measured time, not only the model's
        // bookkeeping.
        QCoreApplication::processEvents();
        state.PauseTiming();
        // The undo goes through the model too, so the next iteration starts with childCount rows
        // again. It is not timed, and its events are handled before the clock resumes.
        scene->folder->list = before;
        scene->model.childrenUpdated(scene->folder);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The last iteration has been undone, so the rows must equal childCount; an insertion or a
    // removal that the model missed on its own would show here.
    if (scene->model.rowCount(scene->model.index(0, 0)) != static_cast<int>(childCount)) {
        state.SkipWithError("the folder's rows do not follow its children");
    }
}
BENCHMARK(BM_ChildAddedAndChildrenUpdated)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelReset(benchmark::State& state)
{
    const auto added = listedItem("Added.pdf", false);
    const Pontrel::NodeItem::List before = scene->folder->list;
    for (auto _ : state) {
        scene->folder->list.insert(scene->folder->list.begin() + static_cast<std::ptrdiff_t>(childCount / 2), added);
        // The same root again: the model starts over and the view loses its expanded state, which
        // is why the folder has to be shown anew within the measured time.
        scene->model.setRootItem(scene->root);
        scene->show();
        state.PauseTiming();
        scene->folder->list = before;
        // The list is restored by a second reset, untimed, so both benchmarks start each iteration
        // from the same tree.
        scene->model.setRootItem(scene->root);
        scene->show();
        state.ResumeTiming();
    }
    if (scene->model.rowCount(scene->model.index(0, 0)) != static_cast<int>(childCount)) {
        state.SkipWithError("the folder's rows do not follow its children");
    }
}
BENCHMARK(BM_ModelReset)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    VelmorTest::takeOwnFlags(argc, argv,
                             {{"--children=", [](const std::string& v) { childCount = std::stoul(v); }}});
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt is given the program name only; the benchmark flags stay for benchmark::Initialize.
    // QApplication keeps a reference to this count, so it must live as long as the application.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    scene = new Scene;
    benchmark::Initialize(&argc, argv);
    VelmorTest::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Time of the exact insertion divided by that of the reset: 2 ms against 10 ms would be 0.2.
    const double ratio = reporter.ratio("BM_ChildAddedAndChildrenUpdated", "BM_ModelReset");
    if (ratio > 0) {
        std::printf("\nFolder of %zu children in an offscreen outline: one child added and childrenUpdated %.3f ms, "
                    "model reset and the folder shown again %.3f ms, ratio %.3f (target at most 0.25)\n",
                    childCount, reporter.nanoseconds["BM_ChildAddedAndChildrenUpdated"] / 1e6,
                    reporter.nanoseconds["BM_ModelReset"] / 1e6, ratio);
    }
    // The scene's widget has to go before the QApplication, which is destroyed when main returns.
    delete scene;
    return 0;
}
