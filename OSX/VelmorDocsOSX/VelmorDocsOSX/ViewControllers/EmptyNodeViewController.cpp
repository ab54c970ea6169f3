#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

EmptyNodeViewController::EmptyNodeViewController(QWidget* parent) : QWidget(parent)
{
    auto* title = new QLabel(QStringLiteral("osx.browser.empty.title"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* hint = new QLabel(QStringLiteral("osx.browser.empty.hint"), this);
    hint->setWordWrap(true);
    for (QLabel* label : {title, hint}) {
        label->setAlignment(Qt::AlignCenter);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addStretch(1);
    LocalizationUtil::localizeView(this);
    setAcceptDrops(false);
    for (QObject* child : children()) {
        if (child->isWidgetType()) {
            static_cast<QWidget*>(child)->setAcceptDrops(false);
        }
    }
}
