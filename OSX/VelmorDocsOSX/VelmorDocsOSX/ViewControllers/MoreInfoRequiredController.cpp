/*
 * Builds a dialog form from the required fields of a server reply and passes the user's answers to
 * the failed upload, or puts that upload off. The constructor lays out the frame and then
 * generates the inputs. OK copies the inputs back into the reply's questions and saves them, while
 * Cancel, Escape and closing the window all postpone. The first of these sets finished_, and later
 * ones do nothing. Questions are walked once to build and once to read back, and both walks must
 * pick the same ones, because controls_ is matched to them by order alone.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MoreInfoRequiredController.h"

#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"

#include "Keldar/Data/ConflictResolverUserInputField.h"
#include "Ostrum/Debug/Debug.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

const char* const kFormChannel = "MoreInfoRequiredController";
// The questions' container; its controls are placed from its bottom edge up.
constexpr int kFormWidth = 510;
constexpr int kFormHeight = 480;

} // namespace

std::shared_ptr<MoreInfoRequiredController>
MoreInfoRequiredController::make(const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed,
                                 const boost::shared_ptr<CreateOrUpdateFileResponse>& response, QWidget* parent)
{
    // Both are dereferenced without a check later on, so a form never exists without them.
    if (!uploadFailed || !response)
        return {};
    auto* controller = new MoreInfoRequiredController(uploadFailed, response, parent);
    QPointer<MoreInfoRequiredController> alive(controller);
    // Qt may delete the dialog together with its parent. The QPointer turns null when that
    // happens, so the deleter does not delete a second time.
    return std::shared_ptr<MoreInfoRequiredController>(controller, [alive](MoreInfoRequiredController*) {
        delete alive.data();
    });
}

MoreInfoRequiredController::MoreInfoRequiredController(boost::shared_ptr<AppEvents::UploadFailed> uploadFailed,
                                                       boost::shared_ptr<CreateOrUpdateFileResponse> response,
                                                       QWidget* parent)
    : QDialog(parent)
    , uploadFailed_(std::move(uploadFailed))
    , response_(std::move(response))
{
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("MoreInfoRequiredController"));
    setWindowTitle(QStringLiteral("kvq.moreinfo.title"));

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("kvq.moreinfo.intro"), this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    view_ = new QWidget(this);
    view_->setFixedSize(kFormWidth, kFormHeight);
    layout->addWidget(view_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(QStringLiteral("kvq.moreinfo.cancel"), this);
    okButton_ = new QPushButton(QStringLiteral("kvq.moreinfo.ok"), this);
    okButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, [this] { okOperation(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelOperation(); });

    // Must run before windowDidLoad, which adds labels holding the server's own text.
    LocalizationUtil::localizeWindow(this);
    windowDidLoad();
}

MoreInfoRequiredController::~MoreInfoRequiredController() = default;

QRect MoreInfoRequiredController::fromYUp(double x, double yUp, double width, double height, int containerHeight)
{
    // Example: the first label has yUp 400 and height 50 in a container of 480, so its top is 480
    // - 400 - 50 = 30.
    return QRect(int(std::lround(x)), int(std::lround(containerHeight - yUp - height)), int(std::lround(width)),
                 int(std::lround(height)));
}

void MoreInfoRequiredController::windowDidLoad()
{
    // This own reference keeps the reply alive through the loop even if setResponse swaps it.
    const boost::shared_ptr<CreateOrUpdateFileResponse> reply = response();
    const int height = view_->height();
    // Rows go down from 415 in steps of 75. Six fit the height of 480: the sixth has y 40, so its
    // label runs from 405 to 455 in Qt's coordinates.
    double y = 415;
    for (const auto& question : reply->getRequiredFields()) {
        // The question's own words, set after localising: not a key.
        auto* label = new QLabel(QString::fromStdString(question->getTitle()), view_);
        // Without this, QLabel would guess the format and could render markup in the server's
        // text.
        label->setTextFormat(Qt::PlainText);
        label->setFrameShape(QFrame::NoFrame);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(fromYUp(10, y - 15, 200, 50, height));
        if (question->getIsField_LogMessage()) {
            auto* field = new QLineEdit(QString::fromStdString(question->getTextValue()), view_);
            field->setGeometry(fromYUp(200, y - 15, 300, 50, height));
            controls_.push_back(field);
        } else if (question->getIsField_LeaveCheckedOut() || question->getIsField_SubmitAsMajor()) {
            auto* box = new QCheckBox(view_);
            // Starts ticked whatever the question holds, so OK on an untouched form answers true.
            box->setChecked(true);
            box->setGeometry(fromYUp(200, y, 300, 50, height));
            controls_.push_back(box);
        }
        // A question without an input still uses up a row for its label, but adds nothing to
        // controls_.
        y -= 75;
    }
}

void MoreInfoRequiredController::nodeSelected(const std::shared_ptr<Pontrel::NodeItemPath>&) {}

boost::shared_ptr<CreateOrUpdateFileResponse> MoreInfoRequiredController::response() const
{
    // The lock covers just the pointer copy; the questions inside the reply are shared and not
    // guarded by it.
    std::lock_guard<std::mutex> lock(responseMutex_);
    return response_;
}

void MoreInfoRequiredController::setResponse(boost::shared_ptr<CreateOrUpdateFileResponse> response)
{
    std::lock_guard<std::mutex> lock(responseMutex_);
    response_ = std::move(response);
}

void MoreInfoRequiredController::updateModel()
{
    // Advances only for questions that have an input. With a log message, an unknown kind and a
    // major version question, controls_ holds two entries: the second question is skipped and the
    // third gets the check box.
    auto control = controls_.begin();
    for (const auto& question : response()->getRequiredFields()) {
        const bool text = question->getIsField_LogMessage();
        const bool flag = question->getIsField_LeaveCheckedOut() || question->getIsField_SubmitAsMajor();
        if ((!text && !flag) || control == controls_.end()) {
            continue;
        }
        QWidget* widget = *control++;
        // The type is checked as well as the kind: if the reply was replaced by one with other
        // questions, a control that does not match is passed over and its question stays
        // unchanged.
        if (auto* field = qobject_cast<QLineEdit*>(widget); field && text) {
            question->setTextValue(field->text().toStdString());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget); box && flag) {
            question->setBoolValue(box->isChecked());
        }
    }
}

void MoreInfoRequiredController::okOperation()
{
    if (finished_) {
        return;
    }
    try {
        updateModel();
        // The list holds pointers to the questions updateModel has just written to, so it carries
        // the answers.
        const ConflictResolverUserInputFieldList questions = response()->getRequiredFields();
        uploadFailed_->save(std::vector<boost::shared_ptr<ConflictResolverUserInputField>>(questions.begin(),
                                                                                           questions.end()));
    } catch (...) {
        Zyr::logLastExceptionInfo(kFormChannel, "Saving the check-in answers failed", ZYR_LOCATION);
        // A failed save still has to resolve the upload, so it is postponed like a cancelled one
        // and the form closes either way.
        setAside();
    }
    finish();
}

void MoreInfoRequiredController::cancelOperation()
{
    if (finished_) {
        return;
    }
    // Decided now: a later replacement of this form must not set aside the
    // item the next form asks about.
    setAside();
    finish();
}

void MoreInfoRequiredController::setAside()
{
    // Nothing may escape from here: it runs inside okOperation's handler and in Qt event handlers,
    // through which exceptions must not pass.
    try {
        uploadFailed_->tryLater();
    } catch (...) {
        Zyr::logLastExceptionInfo(kFormChannel, "Setting the upload aside failed", ZYR_LOCATION);
    }
}

void MoreInfoRequiredController::finish()
{
    // Set before done, which hides the dialog and emits finished: a reject or close event arriving
    // from then on returns early.
    finished_ = true;
    done(0);
}

void MoreInfoRequiredController::reject()
{
    cancelOperation();
}

void MoreInfoRequiredController::closeEvent(QCloseEvent* event)
{
    // Decides first; if the base handler then calls reject, finished_ stops a second tryLater.
    cancelOperation();
    QDialog::closeEvent(event);
}
