#pragma once
// Answers the modal message boxes of the real alert manager that open while
// it lives, one answer each in order (the button's position), and records
// their texts; a box opened beyond the answers is left open for the test's
// bound to catch. Main thread.

#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace PontrelFormsTest {

class BoxAnswers {
public:
    explicit BoxAnswers(std::vector<int> answers) : answers_(std::move(answers))
    {
        watch_ = new QTimer(&VelmorTest::qtApplication());
        QObject::connect(watch_, &QTimer::timeout, watch_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The clicked box may still be closing; a later box is another
            // object once it went.
            if (!box || (last_ && last_.data() == box) || next_ >= answers_.size()) {
                return;
            }
            last_ = box;
            titles.push_back(box->text().toStdString());
            VelmorTest::clickBoxButton(*box, answers_[next_++]);
        });
        watch_->start(5);
    }
    ~BoxAnswers() { delete watch_; }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    std::vector<std::string> titles;

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
    QPointer<QMessageBox> last_;
    QTimer* watch_;
};

} // namespace PontrelFormsTest
