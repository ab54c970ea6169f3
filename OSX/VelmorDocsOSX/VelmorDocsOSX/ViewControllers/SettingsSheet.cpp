/*
 * Builds the settings dialog from a text and a Done button and passes its finished window to
 * localization, since the texts set before that are keys.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SettingsSheet.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

SettingsSheet::SettingsSheet(QWidget* mainWindow) : QDialog(mainWindow)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("osx.settings.title"));
    auto* text = new QLabel(QStringLiteral("osx.settings.text"), this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    doneButton_ = buttons->addButton(QStringLiteral("osx.settings.done"), QDialogButtonBox::AcceptRole);
    connect(doneButton_, &QPushButton::clicked, this, [this] { doneManagingSettings(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    LocalizationUtil::localizeWindow(this);
}

void SettingsSheet::doneManagingSettings()
{
    // The result 1 equals QDialog::Accepted, so code waiting on the dialog's finished or accepted
    // signal sees an accepted end.
    done(1);
    hide();
}
