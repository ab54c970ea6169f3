#pragma once
// MainSplitView: the main window's two panes side by side. The divider stays
// at least MinimumPaneWidth inside each side, or further in for a pane whose
// content needs more; when the window is resized the second pane keeps its
// width and the first takes the change. Given less room than the two
// minimums (a window system may make a window smaller than it asks), the
// panes share the room in proportion to their minimums rather than lie over
// each other; its own minimum stays the two side by side. The divider is
// drawn dark with a light left and a black right edge.
//
// Threads: the GUI thread only.

#include <QtWidgets/QSplitter>

#include <array>

class MainSplitView : public QSplitter {
public:
    static constexpr int MinimumPaneWidth = 290;

    explicit MainSplitView(QWidget* parent = nullptr);

    // Places the two panes (the view takes them).
    void setPanes(QWidget* first, QWidget* second);
    // The pane (0 or 1) needs at least that width, never less than
    // MinimumPaneWidth.
    void setPaneMinimumWidth(int pane, int width);
    int paneMinimumWidth(int pane) const { return minimums_.at(std::size_t(pane)); }

    QSize minimumSizeHint() const override;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void shareWidth(int width);

    std::array<int, 2> minimums_{MinimumPaneWidth, MinimumPaneWidth};
};
