/*
 * Stacks a bar, a warning icon and a text line, and switches them between busy and failed. Showing
 * the view resets it to busy, so displayErrorMessage must come after the show event: a message set
 * while hidden is wiped when the view appears.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoadingNodeViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PlainTextLabel.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

LoadingNodeViewController::LoadingNodeViewController(QWidget* parent) : QWidget(parent)
{
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(160);
    warningImage_ = new QLabel(this);
    warningImage_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    warningImage_->setAlignment(Qt::AlignCenter);
    message_ = plainTextLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    // Equal stretches here and at the end keep the group vertically centred, whichever widgets are
    // hidden.
    layout->addStretch(1);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    layout->addWidget(warningImage_);
    layout->addWidget(message_);
    layout->addStretch(1);
}

void LoadingNodeViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    progress_->show();
    // Minimum equal to maximum at 0 makes Qt draw a busy indicator, not a percentage.
    progress_->setRange(0, 0);
    message_->setText(QString());
    warningImage_->hide();
}

void LoadingNodeViewController::displayErrorMessage(const QString& message)
{
    message_->setText(message);
    // A range of 0 to 1 ends that busy state.
    progress_->setRange(0, 1);
    progress_->hide();
    warningImage_->show();
}
