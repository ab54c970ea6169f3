/*
 * Centres a bold title above a wrapped hint and swaps both texts to suit the reason nothing is
 * shown. The constructor sets up the first kind through setKind, the same path later changes take.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

EmptyNodeViewController::EmptyNodeViewController(QWidget* parent) : QWidget(parent)
{
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    for (QLabel* label : {title_, hint_}) {
        label->setAlignment(Qt::AlignCenter);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(title_);
    layout->addWidget(hint_);
    layout->addStretch(1);
    setKind(Kind::EmptyFolder);
    setAcceptDrops(false);
    // children() also returns the layout, which is not a widget, so the type is checked before the
    // cast.
    for (QObject* child : children()) {
        if (child->isWidgetType()) {
            static_cast<QWidget*>(child)->setAcceptDrops(false);
        }
    }
}

// Both labels get fresh keys on each call, because after a lookup they hold translated text and
// not keys. The two search kinds share a title and differ only in the hint.
void EmptyNodeViewController::setKind(Kind kind)
{
    kind_ = kind;
    switch (kind) {
    case Kind::EmptyFolder:
        title_->setText(QStringLiteral("osx.browser.empty.title"));
        hint_->setText(QStringLiteral("osx.browser.empty.hint"));
        break;
    case Kind::NoSearchResults:
        title_->setText(QStringLiteral("osx.search.empty.title"));
        hint_->setText(QStringLiteral("osx.search.empty.hint"));
        break;
    case Kind::NoSearchResultsOffline:
        title_->setText(QStringLiteral("osx.search.empty.title"));
        hint_->setText(QStringLiteral("osx.search.empty.offline"));
        break;
    }
    // The labels hold keys until looked up.
    LocalizationUtil::localizeView(this);
}
