/*
 * Puts an action's own confirmation texts into a dialog with OK and Cancel. The constructor builds
 * all the widgets once, and configure then fills, hides or removes them to fit the action. A click
 * on the move/copy toggle writes the style into the action and runs configure again, so the action
 * holds the state and the window only mirrors it. The dialog never executes the action.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/FileOperationConfirmationWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PlainTextLabel.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVAlertInfoPanelView.h"

#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionWithInfo.h"
#include "Keldar/Util/ActionWithSettableClipboardActionStyle.h"

#include <boost/pointer_cast.hpp>

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// ActionBase has no accessor for the settable clipboard style.
boost::shared_ptr<ActionWithSettableClipboardActionStyle> settableStyleOf(const boost::shared_ptr<UserAction>& action)
{
    return boost::dynamic_pointer_cast<ActionWithSettableClipboardActionStyle>(action);
}

} // namespace

FileOperationConfirmationWindowController::FileOperationConfirmationWindowController(
    boost::shared_ptr<UserAction> action)
    : action_(std::move(action))
{
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(440);

    // Two exclusive buttons side by side, one segment each.
    toggleRow_ = new QWidget(this);
    auto* segments = new QHBoxLayout(toggleRow_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    operationTypeToggle_ = new QButtonGroup(this);
    operationTypeToggle_->setExclusive(true);
    // The ids given here are what operationToggled receives and what configure looks up: 0 for
    // move, 1 for copy.
    for (const auto& [id, key] : {std::pair{0, "osx.confirm.move"}, std::pair{1, "osx.confirm.copy"}}) {
        auto* segment = new QPushButton(QString::fromLatin1(key), toggleRow_);
        segment->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise, so a focused segment
        // would take the Enter key from OK.
        segment->setAutoDefault(false);
        segment->setMinimumWidth(90);
        operationTypeToggle_->addButton(segment, id);
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    // idClicked follows clicks and not setChecked, so configure can check a segment without coming
    // back here.
    connect(operationTypeToggle_, &QButtonGroup::idClicked, this, [this](int id) { operationToggled(id); });

    descriptionField_ = plainTextLabel(this);
    infoPanel_ = new QVAlertInfoPanelView(this);
    auto* panelLayout = new QVBoxLayout(infoPanel_);
    panelLayout->setContentsMargins(12, 10, 12, 10);
    infoTitle_ = plainTextLabel(infoPanel_);
    QFont bold = infoTitle_->font();
    bold.setBold(true);
    infoTitle_->setFont(bold);
    infoText_ = plainTextLabel(infoPanel_);
    panelLayout->addWidget(infoTitle_);
    panelLayout->addWidget(infoText_);

    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("ios.ok"), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QStringLiteral("ios.cancel"), QDialogButtonBox::RejectRole);
    static_cast<QPushButton*>(okButton_)->setDefault(true);
    // OkResult is neither QDialog::Accepted nor Rejected, so OK emits finished but not accepted.
    // Callers must compare the result with OkResult.
    connect(okButton_, &QAbstractButton::clicked, this, [this] { done(OkResult); });
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { done(CancelResult); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toggleRow_);
    layout->addWidget(descriptionField_);
    layout->addWidget(infoPanel_);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // Looks up the button and segment keys before configure brings in the action's texts, which
    // are not keys.
    LocalizationUtil::localizeView(this);
    configure();
}

FileOperationConfirmationWindowController::~FileOperationConfirmationWindowController() = default;

// A null action is tolerated: the description stays empty, the toggle is hidden and the panel is
// removed.
void FileOperationConfirmationWindowController::configure()
{
    if (const auto confirmation = action_ ? action_->actionRequiringConfirmation()
                                          : boost::shared_ptr<ActionRequiringConfirmation>()) {
        // The confirmation's own title, not the name prompt's.
        const ActionRequiringConfirmation& question = *confirmation;
        setWindowTitle(QString::fromStdString(question.getDialogTitle()));
        descriptionField_->setText(QString::fromStdString(question.getDescriptionText()));
    }
    if (const auto settable = settableStyleOf(action_)) {
        // Any style other than Copy shows as move.
        const int segment = settable->getClipboardActionStyle() == ClipboardActionStyle::Copy ? 1 : 0;
        operationTypeToggle_->button(segment)->setChecked(true);
        toggleRow_->show();
    } else {
        // The description then stands at the top.
        toggleRow_->hide();
    }
    const auto info = action_ ? action_->actionWithInfo() : boost::shared_ptr<ActionWithInfo>();
    if (info && infoPanel_) {
        infoTitle_->setText(QString::fromStdString(info->getTitle()));
        infoText_->setText(QString::fromStdString(info->getText()));
    } else if (!info && infoPanel_) {
        // Deleting the panel also deletes its two labels, so all three pointers are cleared
        // together. Removal is final: later calls skip both branches, even if the action then has
        // information.
        delete infoPanel_;
        infoPanel_ = nullptr;
        infoTitle_ = nullptr;
        infoText_ = nullptr;
    }
    adjustSize();
}

// Clicking copy passes id 1, which stores Copy; configure then reads it back, checks segment 1 and
// fetches the texts again. Move, id 0, is stored as Cut.
void FileOperationConfirmationWindowController::operationToggled(int id)
{
    const auto settable = settableStyleOf(action_);
    if (!settable) {
        return;
    }
    settable->setClipboardActionStyle(id != 0 ? ClipboardActionStyle::Copy : ClipboardActionStyle::Cut);
    configure();
}
