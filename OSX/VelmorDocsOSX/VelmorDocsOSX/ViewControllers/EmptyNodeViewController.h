#pragma once
// EmptyNodeViewController: the placeholder over the browser's last column
// when it shows nothing: an empty folder, or a search that found nothing
// (said as such, and while offline with the word that the server's search
// needs a connection). Neither it nor its direct children take drops, so a
// drop over it goes to the browser beneath (Qt hands a drop to the nearest
// parent that accepts drops).
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

class QLabel;

class EmptyNodeViewController : public QWidget {
public:
    enum class Kind { EmptyFolder, NoSearchResults, NoSearchResultsOffline };

    explicit EmptyNodeViewController(QWidget* parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return kind_; }

    QLabel* title() const { return title_; }
    QLabel* hint() const { return hint_; }

private:
    Kind kind_ = Kind::EmptyFolder;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
};
