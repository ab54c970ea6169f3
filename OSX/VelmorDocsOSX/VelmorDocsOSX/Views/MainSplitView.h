#pragma once
// MainSplitView: the main window's two panes side by side. The divider stays
// at least MinimumPaneWidth inside each side; when the window is resized the
// second pane keeps its width and the first takes the change. The divider is
// drawn dark with a light left and a black right edge.
//
// Threads: the GUI thread only.

#include <QtWidgets/QSplitter>

class MainSplitView : public QSplitter {
public:
    static constexpr int MinimumPaneWidth = 290;

    explicit MainSplitView(QWidget* parent = nullptr);

    // Places the two panes (the view takes them).
    void setPanes(QWidget* first, QWidget* second);

protected:
    QSplitterHandle* createHandle() override;
};
