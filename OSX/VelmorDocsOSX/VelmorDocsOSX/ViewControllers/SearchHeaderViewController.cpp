/*
 * Lays out the scope and close buttons in a row and turns a click on a scope into a navigation.
 * The click handlers ask NodeItem for a new search built from the root node's text and context,
 * navigateTo() wraps the result in a path for the NavigateDelegate, and updateButtonState() then
 * sets the buttons again from rootNode_. The checked marks therefore follow the root node last
 * set, not the last click. Without a root node no search is started and no scope is checked.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SearchHeaderViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/NavigateDelegate.h"

#include "Ostrum/Debug/Channel.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

SearchHeaderViewController::SearchHeaderViewController() : view_(std::make_unique<QWidget>())
{
    // As wide as the header area, of its own height.
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view_->setMinimumHeight(34);
    auto* row = new QHBoxLayout(view_.get());
    row->setContentsMargins(8, 4, 8, 4);
    // The layout already sits on view_, so addWidget() makes view_ the parent and owner of each
    // button; the raw button pointers last as long as view_ does.
    const auto scope = [row](const char* key) {
        auto* button = new QPushButton(QString::fromLatin1(key));
        button->setCheckable(true);
        row->addWidget(button);
        return button;
    };
    globalButton = scope("osx.search.global");
    contextualButton = scope("osx.search.contextual");
    serverButton = scope("osx.search.server");
    row->addStretch();
    closeButton = new QPushButton(QStringLiteral("osx.search.close"));
    row->addWidget(closeButton);
    QObject::connect(globalButton, &QPushButton::clicked, this, [this] { globalButtonSelected(); });
    QObject::connect(contextualButton, &QPushButton::clicked, this, [this] { contextualButtonSelected(); });
    QObject::connect(serverButton, &QPushButton::clicked, this, [this] { serverButtonSelected(); });
    QObject::connect(closeButton, &QPushButton::clicked, this, [this] { closeSearch(); });

    LocalizationUtil::localizeView(view_.get());
    updateButtonState();
}

SearchHeaderViewController::~SearchHeaderViewController() = default;

QWidget* SearchHeaderViewController::view() const
{
    return view_.get();
}

void SearchHeaderViewController::setRootNode(std::shared_ptr<Pontrel::NodeItem> rootNode)
{
    rootNode_ = std::move(rootNode);
    updateButtonState();
}

void SearchHeaderViewController::globalButtonSelected()
{
    if (rootNode_) {
        navigateTo(Pontrel::NodeItem::searchGlobal(rootNode_->userSearch(), rootNode_->context()));
    }
    // A checkable button toggles itself on a click, so clicking the scope that is already checked
    // would leave it unchecked without this call.
    updateButtonState();
}

void SearchHeaderViewController::contextualButtonSelected()
{
    // A root node without a context counts as no context: nothing is searched and the button is
    // hidden again.
    const std::shared_ptr<Pontrel::NodeItem> context = rootNode_ ? rootNode_->context() : nullptr;
    if (context) {
        navigateTo(context->search(rootNode_->userSearch()));
    }
    updateButtonState();
}

void SearchHeaderViewController::serverButtonSelected()
{
    if (rootNode_) {
        navigateTo(Pontrel::NodeItem::searchServer(rootNode_->userSearch(), rootNode_->context()));
    }
    updateButtonState();
}

void SearchHeaderViewController::navigateTo(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    if (!item) {
        // No path is built around a missing item: the results stay.
        ZYR_WARN("SearchHeaderViewController", "The search could not run in that scope; the results stay");
        return;
    }
    if (navigate_) {
        navigate_->nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(item));
    }
}

void SearchHeaderViewController::closeSearch()
{
    if (navigate_) {
        navigate_->exitSearch();
    }
}

void SearchHeaderViewController::updateButtonState()
{
    const std::shared_ptr<Pontrel::NodeItem> context = rootNode_ ? rootNode_->context() : nullptr;
    if (context) {
        // The name replaces the button's text, in quotes: a context named Reports reads "Reports".
        // Without a context the old text stays, but the button is hidden.
        contextualButton->setText(QString::fromStdString("\"" + context->name() + "\""));
    }
    contextualButton->setVisible(bool(context));
    serverButton->setVisible(allowServerBrowse_);
    contextualButton->setChecked(rootNode_ && rootNode_->isContextSearch());
    globalButton->setChecked(rootNode_ && rootNode_->isGlobalSearch());
    serverButton->setChecked(rootNode_ && rootNode_->isServerSearch());
}
