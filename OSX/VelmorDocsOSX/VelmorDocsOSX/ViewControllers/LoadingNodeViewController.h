#pragma once
// LoadingNodeViewController: the placeholder over the browser's last column
// while a folder loads. Each time its view is shown it spins with an empty
// message and no warning; after a failed browse it shows the message with
// the warning image and no spinner.
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

class QLabel;
class QProgressBar;

class LoadingNodeViewController : public QWidget {
public:
    explicit LoadingNodeViewController(QWidget* parent = nullptr);

    void displayErrorMessage(const QString& message);

    QLabel* message() const { return message_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* warningImage() const { return warningImage_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* warningImage_ = nullptr;
};
