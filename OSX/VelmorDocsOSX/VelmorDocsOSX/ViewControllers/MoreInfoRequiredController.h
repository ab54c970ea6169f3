#pragma once
// MoreInfoRequiredController: the sheet over the main window that asks the
// check-in questions of a server's reply (a log message, whether the
// document stays checked out, whether it is a major version) and hands the
// answers back to the refused upload. Its controls are made in code from
// the questions.
//
// A window-modal QDialog: the main window opens it with open(), which
// returns at once, and learns its end from finished(int), 0 for OK and
// Cancel alike. OK saves the answers on the event; Cancel resolves the
// failure as try later.
//
// Threads: the GUI thread only; the reply is read and replaced whole under
// a lock.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"

#include <QtCore/QRect>
#include <QtWidgets/QDialog>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <mutex>
#include <vector>

class CreateOrUpdateFileResponse;
class QPushButton;

namespace AppEvents {
class UploadFailed;
}

class MoreInfoRequiredController : public QDialog, public NavigateDelegate {
public:
    // The form for the event's questions in the reply, on the main window;
    // none when the event or the reply is missing. The controller may
    // outlive its parent window: the pointer then deletes nothing.
    static std::shared_ptr<MoreInfoRequiredController>
    make(const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed,
         const boost::shared_ptr<CreateOrUpdateFileResponse>& response, QWidget* parent);
    ~MoreInfoRequiredController() override;

    // A rectangle given with y growing upwards from the bottom of a
    // container of that height, in Qt's y-down coordinates.
    static QRect fromYUp(double x, double yUp, double width, double height, int containerHeight);

    void nodeSelected(const std::shared_ptr<Pontrel::NodeItemPath>& path) override;

    boost::shared_ptr<CreateOrUpdateFileResponse> response() const;
    void setResponse(boost::shared_ptr<CreateOrUpdateFileResponse> response);
    const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed() const { return uploadFailed_; }

    // Copies the controls' answers into the reply's questions.
    void updateModel();
    void okOperation();
    void cancelOperation();

    // The container of the generated controls and those controls, one per
    // question that has an input, in question order.
    QWidget* view() const { return view_; }
    const std::vector<QWidget*>& controls() const { return controls_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Escape: cancelOperation.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MoreInfoRequiredController(boost::shared_ptr<AppEvents::UploadFailed> uploadFailed,
                               boost::shared_ptr<CreateOrUpdateFileResponse> response, QWidget* parent);

    void windowDidLoad();
    void setAside();
    void finish();

    const boost::shared_ptr<AppEvents::UploadFailed> uploadFailed_;
    mutable std::mutex responseMutex_;
    boost::shared_ptr<CreateOrUpdateFileResponse> response_;
    std::vector<QWidget*> controls_;
    bool finished_ = false;
    QWidget* view_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
