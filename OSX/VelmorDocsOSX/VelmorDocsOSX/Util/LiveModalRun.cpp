#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"

#include "Pontrel/helpers/ModalRunGuard.h"

#include <QtWidgets/QDialog>

int execLiveModal(QDialog& dialog)
{
    const Pontrel::ModalRunGuard guard(Pontrel::ModalRunGuard::Strength::LiveWindow);
    return dialog.exec();
}
