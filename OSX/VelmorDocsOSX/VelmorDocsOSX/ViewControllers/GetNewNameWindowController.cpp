/*
 * Asks for a name on behalf of an action and runs that action when OK is clicked. windowDidLoad
 * takes the prompt and default name from the action, and each edit is passed straight back to it.
 * The action itself judges whether it is ready, and OK is enabled to match. Cancel closes the
 * window without executing.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/GetNewNameWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PlainTextLabel.h"

#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

GetNewNameWindowController::GetNewNameWindowController(boost::shared_ptr<UserAction> action)
    : action_(std::move(action))
{
    setWindowModality(Qt::NonModal);
    setMinimumWidth(420);
    fieldPromptLabel_ = plainTextLabel(this);
    userInput_ = new QLineEdit(this);
    libraryPath_ = plainTextLabel(this);
    infoTitle_ = plainTextLabel(this);
    infoText_ = plainTextLabel(this);
    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("ios.ok"), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QStringLiteral("ios.cancel"), QDialogButtonBox::RejectRole);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { close(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fieldPromptLabel_);
    layout->addWidget(userInput_);
    layout->addWidget(libraryPath_);
    layout->addWidget(infoTitle_);
    layout->addWidget(infoText_);
    layout->addStretch(1);
    layout->addWidget(buttons);
    LocalizationUtil::localizeView(this);
    windowDidLoad();
    // Connected after windowDidLoad, so filling in the default name does not pass through
    // controlTextDidChange; windowDidLoad stores the name and sets the OK button itself.
    connect(userInput_, &QLineEdit::textChanged, this, [this](const QString& text) { controlTextDidChange(text); });
}

GetNewNameWindowController::~GetNewNameWindowController() = default;

void GetNewNameWindowController::windowDidLoad()
{
    const auto naming = action_ ? action_->actionRequiringName() : boost::shared_ptr<ActionRequiringName>();
    if (naming) {
        setWindowTitle(QString::fromStdString(naming->getDialogTitle()));
        fieldPromptLabel_->setText(QString::fromStdString(naming->getPromptTextForNewName()));
        libraryPath_->setText(QString::fromStdString(naming->getAffectsPath()));
        naming->setNewName(naming->getDefaultNewName());
        // Read back from the action, so the field shows the name the action actually holds.
        const QString name = QString::fromStdString(naming->getNewName());
        userInput_->setText(name);
        // Selects the part before the last dot, so typing keeps the extension: "report.txt" has
        // its dot at 6 and "report" is selected. "notes" has none (-1) and is selected whole.
        // ".profile" has it at 0 and gets no selection.
        const auto dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            userInput_->setSelection(0, static_cast<int>(dot));
        } else if (dot < 0) {
            userInput_->selectAll();
        }
    }
    const auto info = action_ ? action_->actionWithInfo() : boost::shared_ptr<ActionWithInfo>();
    infoTitle_->setVisible(static_cast<bool>(info));
    infoText_->setVisible(static_cast<bool>(info));
    if (info) {
        infoTitle_->setText(QString::fromStdString(info->getTitle()));
        infoText_->setText(QString::fromStdString(info->getText()));
    }
    okButton_->setEnabled(action_ && action_->isReadyToExecute());
}

void GetNewNameWindowController::controlTextDidChange(const QString& text)
{
    const auto naming = action_ ? action_->actionRequiringName() : boost::shared_ptr<ActionRequiringName>();
    if (!naming) {
        return;
    }
    naming->setNewName(text.toStdString());
    // action_ cannot be null here, because naming was obtained from it.
    okButton_->setEnabled(action_->isReadyToExecute());
}

// Reached only through the OK button, which stays disabled for a null action, so action_ is used
// without a check.
void GetNewNameWindowController::okClicked()
{
    action_->execute();
    close();
}
